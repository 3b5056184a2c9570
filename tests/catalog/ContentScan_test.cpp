#include "catalog/ContentScan.h"

#include "builder/PackageBuilder.h"
#include "catalog/NameHash.h"
#include "frontend/DiagChannel.h"
#include "support/ExitStatus.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(MatchExtension, ComparesFromTheLastDotIgnoringCase) {
    struct Case {
        const char* Path;
        const char* Ext;
        int DotAt; // -1: no match
    };
    const Case cases[] = {
        {"AUDIO\\X\\A.WAV", ".WAV", 9},
        {"audio\\x\\theme.Wav", ".WAV", 13},
        {"A.WAV", ".wav", 1},
        {"A.WAVE", ".WAV", -1},
        {"A.WA", ".WAV", -1},
        {"A.B.WAV", ".WAV", 3},
        {"A.WAV.BAK", ".WAV", -1},
        {"AUDIO\\X\\TAKE.2\\README", ".2\\README", 12},
        {"AUDIO\\X\\TAKE.WAV\\README", ".WAV", -1},
        {"NODOT", ".WAV", -1},
        {".WAV", ".WAV", 0},
    };
    for (const Case& c : cases) {
        const char* got = MatchExtension(c.Path, c.Ext);
        if (c.DotAt < 0) {
            EXPECT_EQ(got, nullptr) << c.Path << " " << c.Ext;
        } else {
            EXPECT_EQ(got, c.Path + c.DotAt) << c.Path << " " << c.Ext;
        }
    }
    EXPECT_EQ(MatchExtension(nullptr, ".WAV"), nullptr);
    EXPECT_EQ(MatchExtension("A.WAV", nullptr), nullptr);
}

TEST(ContentScan, PatternNormalisation) {
    const std::pair<const char*, const char*> cases[] = {
        {"Audio\\X", "Audio\\X\\*.*"},
        {"Audio\\X\\", "Audio\\X\\*.*"},
        {"Audio\\X\\*.*", "Audio\\X\\*.*"},
        {"Data\\CampaignData\\X.ini", "Data\\CampaignData\\X.ini"},
        {"Maps\\X\\*.qdm", "Maps\\X\\*.qdm"},
        {"Maps\\X.INI\\", "Maps\\X.INI"},
        {".ini", ".ini\\*.*"}, // not longer than four characters
        {"a.b", "a.b\\*.*"},
        {"Audio\\Take.2", "Audio\\Take.2\\*.*"},
        {"Audio\\*.*\\More", "Audio\\*.*\\More"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(NormalizeSearchPattern(in), out) << in;
    }
}

struct Scanned {
    std::string Name;
    std::string FoundPath;
    int32_t Len;
    int64_t SourceLen;
};

std::vector<Scanned> Catalog(const PackageBuilder& builder) {
    std::vector<Scanned> all;
    for (const FileNode* node = builder.FileList; node != nullptr; node = node->Next) {
        EXPECT_STREQ(node->Path, node->Name);
        EXPECT_EQ(node->HashId, NameHash(node->Name));
        EXPECT_EQ(node->Header, nullptr);
        EXPECT_EQ(node->HeaderLen, 0);
        all.push_back({node->Name, node->FoundPath, node->Len, node->SourceLen});
    }
    if (!all.empty()) {
        EXPECT_EQ(builder.FileListTail->Next, nullptr);
        EXPECT_EQ(builder.FileListTail->Name, all.back().Name);
    }
    return all;
}

TEST(ContentScan, WalksDepthFirstAndCataloguesPackedTypes) {
    testsupport::TempFolder folder;
    folder.Write("Audio/Demo/b.wav", "12345");
    folder.Write("Audio/Demo/Music/Theme.Wav", "");
    folder.Write("Audio/Demo/Music/Deep/x.bik", "xyz");
    folder.Write("Audio/Demo/c.QDW", "skip");
    folder.Write("Audio/Demo/d.scc", "skip");
    folder.Write("Audio/Demo/a.ini", "1");
    folder.Write("Audio/Demo/notes.txt", "");

    PackageBuilder builder;
    testing::internal::CaptureStdout();
    EXPECT_EQ(builder.GetPatchedFileInfo("Audio\\Demo\\"), 1);
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Note: Unrecognized resource file extension notes.txt 32\n");

    // The platform's order is by upper-case name; sub-folders where met.
    std::vector<Scanned> got = Catalog(builder);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].Name, "AUDIO\\DEMO\\A.INI");
    EXPECT_EQ(got[0].FoundPath, "Audio\\Demo\\a.ini");
    EXPECT_EQ(got[0].Len, 1);
    EXPECT_EQ(got[1].Name, "AUDIO\\DEMO\\B.WAV");
    EXPECT_EQ(got[1].Len, 5);
    EXPECT_EQ(got[1].SourceLen, 5);
    EXPECT_EQ(got[2].Name, "AUDIO\\DEMO\\MUSIC\\DEEP\\X.BIK");
    EXPECT_EQ(got[2].FoundPath, "Audio\\Demo\\Music\\Deep\\x.bik");
    EXPECT_EQ(got[3].Name, "AUDIO\\DEMO\\MUSIC\\THEME.WAV");
    EXPECT_EQ(got[3].Len, 0);
}

TEST(ContentScan, ResultCountsOnlyTheCallsOwnFolder) {
    testsupport::TempFolder folder;
    folder.Write("Voice/Demo/Sub/a.wav", "");
    folder.Write("Maps/Demo/Old/b.qdm", "");
    folder.Write("Maps/Demo/c.qdm", "");
    folder.Write("Maps/Demo/d.ini", "");

    PackageBuilder builder;
    EXPECT_EQ(builder.GetPatchedFileInfo("Voice\\Demo\\*.*"), 0);
    EXPECT_EQ(Catalog(builder).size(), 1u);
    EXPECT_EQ(builder.GetPatchedFileInfo("Missing\\Demo\\*.*"), 0);

    // Only "*.qdm" entries: the sub-folder Old is not one.
    EXPECT_EQ(builder.GetPatchedFileInfo("Maps\\Demo\\*.qdm"), 1);
    std::vector<Scanned> got = Catalog(builder);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].Name, "MAPS\\DEMO\\C.QDM");

    // The settings file in other letter cases; a folder of its name is
    // entered, and the files inside it belong to the nested call.
    folder.Write("data/campaigndata/demo.INI", "abc");
    folder.Write("data/campaigndata/Other.ini/inner.ini", "");
    EXPECT_EQ(builder.GetPatchedFileInfo("Data\\CampaignData\\Demo.ini"), 1);
    EXPECT_EQ(builder.GetPatchedFileInfo("Data\\CampaignData\\Other.ini"), 0);
    got = Catalog(builder);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2].Name, "DATA\\CAMPAIGNDATA\\DEMO.INI");
    EXPECT_EQ(got[2].FoundPath, "Data\\CampaignData\\demo.INI");
    EXPECT_EQ(got[2].Len, 3);
    EXPECT_EQ(got[3].Name, "DATA\\CAMPAIGNDATA\\OTHER.INI\\INNER.INI");
}

TEST(ContentScan, PatternsTheBuilderNeverPasses) {
    testsupport::TempFolder folder;
    folder.Write("top.ini", "");
    folder.Write("Sub/inner.ini", "");
    PackageBuilder builder;
    EXPECT_EQ(builder.GetPatchedFileInfo(nullptr), 0);
    EXPECT_STREQ(DiagRecorded().ReportText,
                 "ERROR: NULL search path passed to GetPatchedFileInfo() (_search_path)");
    // Without a backslash the folder part is empty and sub-folders are left.
    EXPECT_EQ(builder.GetPatchedFileInfo("*.*"), 1);
    EXPECT_STREQ(DiagRecorded().ReportText, "ERROR: No backslash found in path. (last_slash)");
    std::vector<Scanned> got = Catalog(builder);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Name, "TOP.INI");
    EXPECT_EQ(got[0].FoundPath, "top.ini");
}

TEST(ContentScan, NoteLinesForUnknownExtensions) {
    testsupport::TempFolder folder;
    folder.Write("Audio/X/take.2/readme", "");
    folder.Write("Audio/X/plain", "");
    folder.Write("Audio/X/locked.txt", "");
    std::filesystem::permissions("Audio/X/locked.txt", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);

    PackageBuilder builder;
    testing::internal::CaptureStdout();
    EXPECT_EQ(builder.GetPatchedFileInfo("Audio\\X"), 0);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Note: Unrecognized resource file extension locked.txt 33\n"
              "Note: Unrecognized resource file extension plain 32\n"
              "Note: Unrecognized resource file extension readme 32\n");
    EXPECT_EQ(builder.FileList, nullptr);
}

TEST(ContentScan, NameOfEightyCharactersIsFatal) {
    testsupport::TempFolder folder;
    // "AUDIO\X\" is 8 characters: 71 more give 79, 72 give 80.
    folder.Write("Audio/X/" + std::string(67, 'a') + ".wav", "");
    PackageBuilder builder;
    EXPECT_EQ(builder.GetPatchedFileInfo("Audio\\X"), 1);
    ASSERT_NE(builder.FileList, nullptr);
    EXPECT_EQ(std::strlen(builder.FileList->Name), 79u);

    // Checked before the extension, so a skipped file ends the run too.
    folder.Write("Voice/X/" + std::string(68, 'b') + ".qdw", "");
    EXPECT_EXIT(builder.GetPatchedFileInfo("Voice\\X"),
                testing::ExitedWithCode(testsupport::ExitCode(999)), "");
}

} // namespace
