#include "platform/FileReplace.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

using plat::ReplaceResult;

void MakeReadOnly(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// What has the old file's name decides; the new file moves only over a file
// that a build could write, and whatever refuses it keeps both files.
TEST(FileReplace, TheOldFilesNameDecides) {
    struct Case {
        const char* What;
        void (*Make)(const testsupport::TempFolder& folder); // what has the name "T.QDX"
        ReplaceResult Result;
        const char* HostOnly; // why Windows cannot run the case
    };
    const Case cases[] = {
        {"an old file", [](const testsupport::TempFolder& f) { f.Write("T.QDX", "old"); },
         ReplaceResult::Replaced, nullptr},
        {"nothing", [](const testsupport::TempFolder&) {}, ReplaceResult::Replaced, nullptr},
        {"a read-only file",
         [](const testsupport::TempFolder& f) {
             f.Write("T.QDX", "old");
             MakeReadOnly(f.Path() / "T.QDX");
         },
         ReplaceResult::InTheWay, nullptr},
        {"a folder", [](const testsupport::TempFolder& f) { f.MakeFolder("T.QDX"); },
         ReplaceResult::InTheWay, nullptr},
        {"a link",
         [](const testsupport::TempFolder& f) {
             f.Write("target", "old");
             fs::create_symlink("target", f.Path() / "T.QDX");
         },
         ReplaceResult::InTheWay, "links are the Linux build's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
#if defined(_WIN32)
        if (c.HostOnly != nullptr) {
            continue;
        }
#endif
        testsupport::TempFolder folder;
        c.Make(folder);
        folder.Write("new.bin", "the new file");
        const std::vector<std::string> before = folder.Entries();
        ASSERT_TRUE(plat::SyncFile("new.bin"));
        EXPECT_EQ(plat::MoveIntoPlace("new.bin", "T.QDX"), c.Result);
        if (c.Result == ReplaceResult::Replaced) {
            EXPECT_EQ(folder.Read("T.QDX"), "the new file");
            EXPECT_FALSE(folder.Exists("new.bin"));
        } else {
            EXPECT_EQ(folder.Entries(), before);
            EXPECT_EQ(folder.Read("new.bin"), "the new file");
        }
        std::error_code ignored;
        fs::permissions(folder.Path() / "T.QDX", fs::perms::owner_write, fs::perm_options::add,
                        ignored);
    }
}

TEST(FileReplace, ANewFileThatIsNotThereIsNoneToSync) {
    testsupport::TempFolder folder;
    EXPECT_FALSE(plat::SyncFile("missing.bin"));
    folder.Write("T.QDX", "old");
    EXPECT_EQ(plat::MoveIntoPlace("missing.bin", "T.QDX"), ReplaceResult::Failed);
    EXPECT_EQ(folder.Read("T.QDX"), "old");
}

#if defined(_WIN32)
// A file that another handle holds open without sharing its deletion, as the
// launcher holds a package, stays; on Linux a rename replaces it regardless.
TEST(FileReplace, AFileHeldOpenWithoutSharingDeletionStays) {
    testsupport::TempFolder folder;
    folder.Write("T.QDX", "old");
    folder.Write("new.bin", "the new file");
    HANDLE held = CreateFileA("T.QDX", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(plat::MoveIntoPlace("new.bin", "T.QDX"), ReplaceResult::Held);
    CloseHandle(held);
    EXPECT_EQ(folder.Read("T.QDX"), "old");
    EXPECT_EQ(plat::MoveIntoPlace("new.bin", "T.QDX"), ReplaceResult::Replaced);
    EXPECT_EQ(folder.Read("T.QDX"), "the new file");
}
#else
// The old file's name is matched ignoring letter case, as Windows matches
// it: the new file takes the old one's spelling, and no second package
// appears beside it.
TEST(FileReplace, TheOldFileKeepsItsSpelling) {
    testsupport::TempFolder folder;
    folder.Write("t.qdx", "old");
    folder.Write("new.bin", "the new file");
    EXPECT_EQ(plat::MoveIntoPlace("new.bin", "T.QDX"), ReplaceResult::Replaced);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"t.qdx"});
    EXPECT_EQ(folder.Read("t.qdx"), "the new file");
}
#endif

} // namespace
