// The output folder of extract: temporary names, files of the run that are
// never replaced, and folders swapped for links or other folders while files
// are written into them.
#include "platform/OutputFolder.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

using plat::OutputFolder;
using Result = OutputFolder::Result;

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

#if !defined(_WIN32)
// Whether the folder's file system has unnamed files.
bool UnnamedFilesIn(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}
#endif

Result WriteFile(OutputFolder& out, const std::vector<std::string>& parts, const std::string& bytes,
                 bool replace, std::string* why) {
    OutputFolder::File file;
    Result begun = out.Begin(parts, replace, &file, why);
    if (begun != Result::Ok) {
        return begun;
    }
    if (!out.Write(file, reinterpret_cast<const uint8_t*>(bytes.data()),
                   static_cast<uint32_t>(bytes.size()), why)) {
        out.Abort(file);
        return Result::Failed;
    }
    return out.Commit(file, why);
}

// While a file is written its name is not in the folder. A file that may
// replace another is written under a temporary name that every file system
// of both systems takes (no character that Windows, or an NTFS or FAT volume
// under Linux, refuses); one that may not is, on Linux, an unnamed file that
// nothing shows. Either way nothing is left when the file is given up.
TEST(OutputFolder, AFileBeingWrittenHasNoNameYetAndLeavesNothingWhenGivenUp) {
    for (bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "may replace" : "may not replace");
        testsupport::TempFolder temp(testsupport::TempFolder::Current::Keep);
        OutputFolder out;
        std::string why;
        ASSERT_TRUE(out.Open((temp.Path() / "out").string(), &why)) << why;
        OutputFolder::File file;
        ASSERT_EQ(out.Begin({"A.WAV"}, replace, &file, &why), Result::Ok) << why;
        const uint8_t bytes[] = {'a', 'b'};
        ASSERT_TRUE(out.Write(file, bytes, 2, &why)) << why;
        std::vector<std::string> during = Names(temp.Path() / "out");
#if !defined(_WIN32)
        if (!replace && UnnamedFilesIn(temp.Path() / "out")) {
            EXPECT_EQ(during, std::vector<std::string>{});
        }
#endif
        if (!during.empty()) {
            ASSERT_EQ(during.size(), 1u);
            const std::string& name = during[0];
            EXPECT_EQ(name.rfind(".olvex_qdx.", 0), 0u) << name;
            EXPECT_TRUE(name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) << name;
            for (char c : name) {
                EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 &&
                            std::strchr("<>:\"/\\|?*", c) == nullptr)
                    << name;
            }
        }
        out.Abort(file);
        EXPECT_EQ(Names(temp.Path() / "out"), std::vector<std::string>{});

        ASSERT_EQ(WriteFile(out, {"A.WAV"}, "a", replace, &why), Result::Ok) << why;
        EXPECT_EQ(Names(temp.Path() / "out"), std::vector<std::string>{"A.WAV"});
        EXPECT_EQ(temp.Read("out/A.WAV"), "a");
        // Without leave to replace, a second file of the name is refused
        // and the first stays as it is.
        EXPECT_EQ(WriteFile(out, {"a.wav"}, "second", false, &why), Result::Exists);
        EXPECT_EQ(temp.Read("out/A.WAV"), "a");
    }
}

TEST(OutputFolder, AFileOfTheRunIsNeverReplacedByALaterOne) {
    for (const char* second : {"DUP.WAV", "dup.wav", "Dup.Wav"}) {
        SCOPED_TRACE(second);
        testsupport::TempFolder temp(testsupport::TempFolder::Current::Keep);
        OutputFolder out;
        std::string why;
        ASSERT_TRUE(out.Open((temp.Path() / "out").string(), &why)) << why;
        ASSERT_EQ(WriteFile(out, {"T", "DUP.WAV"}, "first", true, &why), Result::Ok) << why;
        EXPECT_EQ(WriteFile(out, {"t", second}, "second", true, &why), Result::Exists);
        EXPECT_EQ(why, "another file of this extraction has that name");
        EXPECT_EQ(temp.Read("out/T/DUP.WAV"), "first");
        EXPECT_EQ(Names(temp.Path() / "out/T"), std::vector<std::string>{"DUP.WAV"});
    }
}

// Files on their way at once: a name that one of them holds, as the file
// itself or as a folder on another's path, is decided only once that file
// has ended, as if the files had been written one after another.
TEST(OutputFolder, ANameThatAFileOnItsWayHoldsWaitsForIt) {
    testsupport::TempFolder temp(testsupport::TempFolder::Current::Keep);
    OutputFolder out;
    std::string why;
    ASSERT_TRUE(out.Open((temp.Path() / "out").string(), &why)) << why;
    OutputFolder::File first;
    OutputFolder::File other;
    ASSERT_EQ(out.Begin({"T", "A"}, false, &first, &why), Result::Ok) << why;
    EXPECT_EQ(out.Begin({"t", "a"}, false, &other, &why), Result::Busy);
    EXPECT_EQ(out.Begin({"T", "A", "B.WAV"}, false, &other, &why), Result::Busy);
    ASSERT_EQ(out.Begin({"T", "C.WAV"}, false, &other, &why), Result::Ok) << why;
    ASSERT_EQ(out.Commit(other, &why), Result::Ok) << why;
    ASSERT_EQ(out.Commit(first, &why), Result::Ok) << why;
    EXPECT_EQ(out.Begin({"T", "A", "B.WAV"}, false, &other, &why), Result::NotFolder);
    EXPECT_EQ(out.Begin({"T", "a"}, false, &other, &why), Result::Exists);
    EXPECT_EQ(why, "another file of this extraction has that name");

    // One given up frees its name.
    ASSERT_EQ(out.Begin({"T", "D"}, false, &first, &why), Result::Ok) << why;
    out.Abort(first);
    ASSERT_EQ(WriteFile(out, {"T", "D", "E.WAV"}, "e", false, &why), Result::Ok) << why;
    EXPECT_EQ(temp.Read("out/T/D/E.WAV"), "e");
}

// A folder that the run has written into is moved away and a link to a
// folder outside put in its place: the next file must not land outside. On
// Windows the folder cannot be moved while the run holds it.
TEST(OutputFolder, AFolderSwappedForALinkIsNotWrittenThrough) {
    testsupport::TempFolder temp(testsupport::TempFolder::Current::Keep);
    fs::create_directories(temp.Path() / "elsewhere");
    OutputFolder out;
    std::string why;
    ASSERT_TRUE(out.Open((temp.Path() / "out").string(), &why)) << why;
    ASSERT_EQ(WriteFile(out, {"AUDIO", "A.WAV"}, "a", false, &why), Result::Ok) << why;

    std::error_code moved;
    fs::rename(temp.Path() / "out/AUDIO", temp.Path() / "out/MOVED", moved);
    if (moved) {
        // Held: the folder stays where it is, and so does every path through it.
        ASSERT_EQ(WriteFile(out, {"AUDIO", "B.WAV"}, "b", false, &why), Result::Ok) << why;
        EXPECT_EQ(temp.Read("out/AUDIO/B.WAV"), "b");
        return;
    }
    std::error_code linked;
    fs::create_directory_symlink(temp.Path() / "elsewhere", temp.Path() / "out/AUDIO", linked);
    if (linked) {
        GTEST_SKIP() << "no links here: " << linked.message();
    }
    const Result result = WriteFile(out, {"AUDIO", "B.WAV"}, "b", false, &why);
    EXPECT_EQ(Names(temp.Path() / "elsewhere"), std::vector<std::string>{});
    if (result == Result::Ok) {
        // Written into the folder that the run opened, wherever it is now.
        EXPECT_EQ(temp.Read("out/MOVED/B.WAV"), "b");
    }
}

// More folders than the run keeps open: one of the first, long closed, is
// replaced by another folder of the same name; the run notices when it comes
// back to it rather than take the stranger for it.
TEST(OutputFolder, AFolderReplacedWhileClosedIsNotTakenForIt) {
    testsupport::TempFolder temp(testsupport::TempFolder::Current::Keep);
    OutputFolder out;
    std::string why;
    ASSERT_TRUE(out.Open((temp.Path() / "out").string(), &why)) << why;
    for (int k = 0; k < 400; ++k) {
        std::string folder = std::to_string(k);
        folder.insert(0, 1, 'F');
        ASSERT_EQ(WriteFile(out, {folder, "A.WAV"}, "a", false, &why), Result::Ok) << why;
    }
    std::error_code moved;
    fs::rename(temp.Path() / "out/F0", temp.Path() / "out/OLD", moved);
    if (moved) {
        return; // held, as on Windows: nothing can replace it
    }
    fs::create_directory(temp.Path() / "out/F0");
    EXPECT_EQ(WriteFile(out, {"F0", "B.WAV"}, "b", false, &why), Result::Failed);
    EXPECT_EQ(why, "F0 was replaced while files were written into it");
    EXPECT_EQ(Names(temp.Path() / "out/F0"), std::vector<std::string>{});
    // The other folders are still written into.
    EXPECT_EQ(WriteFile(out, {"F1", "B.WAV"}, "b", false, &why), Result::Ok) << why;
}

} // namespace
