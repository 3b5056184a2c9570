/*
 * Checks that relative paths in any mix of letter case and separators reach the right file on
 * disk. The tests write real files into a TempFolder, then open, measure or remove them through
 * plat under other spellings; this works only while that folder is the current one, so it is
 * declared first. What the calls leave behind is then checked by the names and contents in the
 * folder itself.
 */
#include "platform/Files.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadStream(const char* path) {
    return testsupport::ReadAndClose(plat::OpenStream(path, "rb"));
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory_iterator gives entries in no set order, so only a sorted list can be compared
    // with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PathResolution, ComponentsMatchIgnoringCase) {
    testsupport::TempFolder folder;
    folder.Write("Data/CampaignData/x.ini", "settings");
    // Besides case, these vary the separator: backslash, slash, both in one path, a doubled one,
    // and a leading dot folder.
    const char* spellings[] = {"DATA\\CAMPAIGNDATA\\X.INI", "data/campaigndata/x.ini",
                               "Data\\CampaignData/x.ini", "DATA//CampaignData\\X.Ini",
                               ".\\Data\\CAMPAIGNDATA\\x.INI"};
    for (const char* path : spellings) {
        EXPECT_EQ(ReadStream(path), "settings") << path;
        EXPECT_EQ(plat::FileLength(path), 8) << path;
        int fd = plat::OpenDescriptor(path, plat::Access::Read, false);
        EXPECT_GE(fd, 0) << path;
        // The check above lets the loop go on after a failure, so a negative descriptor must be
        // kept from the calls below.
        if (fd >= 0) {
            EXPECT_EQ(plat::DescriptorLength(fd), 8);
            plat::CloseDescriptor(fd);
        }
    }
    // A missing file gives -1, which keeps it apart from an empty one, whose length is 0.
    EXPECT_EQ(plat::FileLength("DATA\\CAMPAIGNDATA\\Y.INI"), -1);
    EXPECT_EQ(plat::FileLength("DATA\\CAMPAIGNDATA"), -1); // a folder is no file
    EXPECT_EQ(plat::OpenStream("Data", "rb"), nullptr);
}

#ifndef _WIN32
// Folders whose names differ only in case (a Windows folder cannot hold
// them): each file is found in the folder that holds it, whichever spelling
// is tried first.
TEST(PathResolution, FilesInFoldersThatDifferOnlyInCase) {
    testsupport::TempFolder folder;
    folder.Write("Audio/Demo/SUB/x.dat", "in SUB");
    folder.Write("Audio/Demo/Sub/y.dat", "in Sub");
    folder.Write("Audio/Demo/sub/y.dat", "in sub");
    EXPECT_EQ(ReadStream("AUDIO\\DEMO\\SUB\\X.DAT"), "in SUB");
    // SUB matches exactly but holds no y.dat, so the search must go on to the variants; Sub comes
    // before sub in byte order.
    EXPECT_EQ(ReadStream("AUDIO\\DEMO\\SUB\\Y.DAT"), "in Sub");
    EXPECT_EQ(ReadStream("Audio\\Demo\\sub\\Y.DAT"), "in sub");
    // The reverse case: the exact folder sub lacks x.dat, and the 6 bytes are those of "in SUB".
    EXPECT_EQ(plat::FileLength("audio\\demo\\sub\\x.dat"), 6);
    EXPECT_EQ(plat::FileLength("AUDIO\\DEMO\\SUB\\Z.DAT"), -1);
    EXPECT_TRUE(plat::RemoveFile("AUDIO\\DEMO\\SUB\\X.DAT"));
    EXPECT_FALSE(fs::exists(folder.Path() / "Audio/Demo/SUB/x.dat"));
}
#endif

TEST(PathResolution, CreatingReplacesACaseVariant) {
    testsupport::TempFolder folder;
    folder.Write("Out/Result.bin", "old contents");
    FILE* stream = plat::OpenStream("OUT\\RESULT.BIN", "wb");
    ASSERT_NE(stream, nullptr);
    std::fputs("new", stream);
    std::fclose(stream);
    // Where case counts, creating the path as spelled would leave a second file, RESULT.BIN,
    // beside the first.
    EXPECT_EQ(Entries(folder.Path() / "Out"), std::vector<std::string>{"Result.bin"});
    EXPECT_EQ(folder.Read("Out/Result.bin"), "new");

    int fd = plat::OpenDescriptor("out\\result.BIN", plat::Access::Write, true);
    ASSERT_GE(fd, 0);
    plat::CloseDescriptor(fd);
    EXPECT_EQ(Entries(folder.Path() / "Out"), std::vector<std::string>{"Result.bin"});
    // Nothing was written through the descriptor, so the three bytes of "new" went when it was
    // opened.
    EXPECT_EQ(folder.Read("Out/Result.bin"), "");

    // A new file keeps the spelling it is given, in the folder as it is.
    stream = plat::OpenStream("OUT\\Fresh.Tmp", "wb+");
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
    EXPECT_EQ(Entries(folder.Path() / "Out"),
              (std::vector<std::string>{"Fresh.Tmp", "Result.bin"}));
    EXPECT_EQ(plat::FileLength("out\\fresh.tmp"), 0);
}

TEST(PathResolution, RemoveFileTakesFilesOnly) {
    testsupport::TempFolder folder;
    folder.Write("Audio/Demo/Theme.wav", "x");
    fs::create_directories(folder.Path() / "Audio/Demo/Empty");
    // An empty folder is the telling case, since the C function remove deletes one on POSIX
    // systems.
    EXPECT_FALSE(plat::RemoveFile("AUDIO\\DEMO\\EMPTY"));
    EXPECT_TRUE(fs::is_directory(folder.Path() / "Audio/Demo/Empty"));
    EXPECT_FALSE(plat::RemoveFile("Audio\\Demo\\Missing.wav"));
    EXPECT_TRUE(plat::RemoveFile("AUDIO\\DEMO\\THEME.WAV"));
    EXPECT_FALSE(folder.Exists("Audio/Demo/Theme.wav"));
    EXPECT_FALSE(plat::RemoveFile("AUDIO\\DEMO\\THEME.WAV"));
}

TEST(PathResolution, SeesFilesChangedBetweenCalls) {
    testsupport::TempFolder folder;
    folder.Write("Voice/Demo/a.wav", "a");
    // This first read gives the lookup a chance to remember the folder's entries; the later steps
    // fail if it trusts them once they are stale.
    EXPECT_EQ(ReadStream("VOICE\\DEMO\\A.WAV"), "a");
    // Made and removed by another hand an instant after the folder was read.
    folder.Write("Voice/Demo/b.wav", "bb");
    EXPECT_EQ(ReadStream("VOICE\\DEMO\\B.WAV"), "bb");
    fs::remove(folder.Path() / "Voice/Demo/a.wav");
    folder.Write("Voice/Demo/A.wav", "AAA");
    // A remembered a.wav would no longer open where case counts, as only A.wav is there now.
    EXPECT_EQ(ReadStream("VOICE\\DEMO\\A.WAV"), "AAA");
    fs::rename(folder.Path() / "Voice/Demo", folder.Path() / "Voice/Other");
    // Renaming a parent folder must end the old path as well as open the new one.
    EXPECT_EQ(plat::FileLength("VOICE\\DEMO\\B.WAV"), -1);
    EXPECT_EQ(plat::FileLength("VOICE\\OTHER\\B.WAV"), 2);

    // The tool's own files in the current folder.
    FILE* stream = plat::OpenStream("Staging.bin", "wb");
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
    EXPECT_EQ(plat::FileLength("STAGING.BIN"), 0);
    EXPECT_TRUE(plat::RemoveFile("staging.bin"));
    EXPECT_EQ(plat::FileLength("STAGING.BIN"), -1);
}

#ifndef _WIN32
// Names that differ only in letter case cannot share a Windows folder.
TEST(PathResolution, ExactSpellingWinsOverCaseVariants) {
    testsupport::TempFolder folder;
    folder.Write("Maps/m.qdm", "lower");
    folder.Write("Maps/M.qdm", "upper");
    folder.Write("maps/m.qdm", "other folder");
    EXPECT_EQ(ReadStream("Maps\\m.qdm"), "lower");
    EXPECT_EQ(ReadStream("Maps\\M.qdm"), "upper");
    // The folder's exact spelling decides first: maps holds only m.qdm, which is taken although
    // Maps has a closer M.qdm.
    EXPECT_EQ(ReadStream("maps\\M.QDM"), "other folder");
    // No exact spelling: the first variant in byte order.
    EXPECT_EQ(ReadStream("MAPS\\M.QDM"), "upper");
}
#endif

} // namespace
