#include "catalog/ContentRules.h"
#include "catalog/ContentScan.h"

#include "builder/PackageBuilder.h"
#include "catalog/NameHash.h"
#include "console/DiagChannel.h"
#include "platform/Interrupt.h"
#include "support/ExitStatus.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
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

// Where a file would be packed by the build of some campaign: the content
// roots and the settings folder, as the scan takes them.
TEST(PackedForSomeCampaign, TheScansFoldersAndExtensions) {
    struct Case {
        std::vector<std::string> Path;
        bool Packed;
    };
    const Case cases[] = {
        {{"home", "Game", "Audio", "Tide", "new.wav"}, true},
        {{"Audio", "Tide", "new.wav"}, true},
        {{"game", "audio", "other", "deeper", "still", "x.DAT"}, true},
        {{"game", "Voice", "Tide", "line.bik"}, true},
        {{"game", "Cinematics", "Tide", "a.qdr"}, true},
        {{"game", "Audio", "Tide", "page.html"}, false},
        {{"game", "Audio", "loose.wav"}, false},
        {{"game", "Maps", "Tide", "plan.qdm"}, true},
        {{"game", "Maps", "Tide", "plan.wav"}, false},     // maps take .qdm files only
        {{"game", "Maps", "Tide", "Old", "x.qdm"}, false}, // and only directly
        {{"game", "Data", "CampaignData", "Other.ini"}, true},
        {{"game", "Data", "CampaignData", "notes.dat"}, false},
        {{"game", "Data", "Other.ini"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& part : c.Path) {
            shown += "/" + part;
        }
        EXPECT_EQ(PackedForSomeCampaign(c.Path), c.Packed) << shown;
    }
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

// A found path as the host names it: the folder the search listed and the
// entry's name. On Linux the folder is the one on disk, with '/' between
// names; on Windows it is the pattern's folder part.
std::string Found(const std::string& onDisk, const std::string& asSearched) {
#ifdef _WIN32
    (void)onDisk;
    std::string path = asSearched;
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
    return path;
#else
    (void)asSearched;
    return onDisk;
#endif
}
std::string Found(const std::string& path) {
    return Found(path, path);
}

struct Scanned {
    std::string Name;
    std::string FoundPath;
    int64_t Size; // both lengths

    bool operator==(const Scanned&) const = default;
};

void PrintTo(const Scanned& s, std::ostream* out) {
    *out << "{" << s.Name << ", " << s.FoundPath << ", " << s.Size << "}";
}

// The catalog in list order, with the fields that every scanned entry must
// have right checked on the way.
std::vector<Scanned> Catalog(const PackageBuilder& builder) {
    std::vector<Scanned> all;
    for (const FileNode* node = builder.FileList; node != nullptr; node = node->Next) {
        EXPECT_STREQ(node->Path, node->Name);
        EXPECT_EQ(node->HashId, NameHash(node->Name));
        EXPECT_EQ(node->Header, nullptr);
        EXPECT_EQ(node->HeaderLen, 0);
        EXPECT_EQ(node->Len, node->SourceLen) << node->Name;
        all.push_back({node->Name, node->FoundPath, node->SourceLen});
    }
    if (!all.empty()) {
        EXPECT_EQ(builder.FileListTail->Next, nullptr);
        EXPECT_EQ(builder.FileListTail->Name, all.back().Name);
    }
    return all;
}

struct ScanCall {
    const char* Pattern;
    int Result;
    size_t Total;       // catalog entries after the call
    const char* Report; // the diagnostic it leaves; not checked when null
};

struct ScanCase {
    const char* What;
    std::vector<std::pair<std::string, std::string>> Files; // path, bytes
    std::vector<std::string> ReadOnly;                      // of Files
    std::vector<ScanCall> Calls;                            // on one builder, in order
    std::string Notes;                                      // printed by all calls
    std::vector<Scanned> Catalog;                           // at the end
};

TEST(ContentScan, Scans) {
    const std::string longName(67, 'a'); // after "AUDIO\X\" and before ".WAV": 79 in all
    const ScanCase cases[] = {
        {"walks depth first and catalogues the packed types",
         {{"Audio/Demo/b.wav", "12345"},
          {"Audio/Demo/Music/Theme.Wav", ""},
          {"Audio/Demo/Music/Deep/x.bik", "xyz"},
          {"Audio/Demo/c.QDW", "skip"},
          {"Audio/Demo/d.scc", "skip"},
          {"Audio/Demo/a.ini", "1"},
          {"Audio/Demo/notes.txt", ""}},
         {},
         {{"Audio\\Demo\\", 1, 4, nullptr}},
         "Note: Unrecognized resource file extension notes.txt 32\n",
         // The platform's order is by upper-case name; sub-folders where met.
         {{"AUDIO\\DEMO\\A.INI", Found("Audio/Demo/a.ini"), 1},
          {"AUDIO\\DEMO\\B.WAV", Found("Audio/Demo/b.wav"), 5},
          {"AUDIO\\DEMO\\MUSIC\\DEEP\\X.BIK", Found("Audio/Demo/Music/Deep/x.bik"), 3},
          {"AUDIO\\DEMO\\MUSIC\\THEME.WAV", Found("Audio/Demo/Music/Theme.Wav"), 0}}},
        {"the result counts only the call's own folder",
         {{"Voice/Demo/Sub/a.wav", ""},
          {"Maps/Demo/Old/b.qdm", ""},
          {"Maps/Demo/c.qdm", ""},
          {"Maps/Demo/d.ini", ""},
          {"data/campaigndata/demo.INI", "abc"},
          {"data/campaigndata/Other.ini/inner.ini", ""}},
         {},
         {{"Voice\\Demo\\*.*", 0, 1, nullptr},
          {"Missing\\Demo\\*.*", 0, 1, nullptr},
          // Only "*.qdm" entries: the sub-folder Old is not one.
          {"Maps\\Demo\\*.qdm", 1, 2, nullptr},
          // The settings file in other letter cases; a folder of its name is
          // entered, and the files inside it belong to the nested call.
          {"Data\\CampaignData\\Demo.ini", 1, 3, nullptr},
          {"Data\\CampaignData\\Other.ini", 0, 4, nullptr}},
         "",
         {{"VOICE\\DEMO\\SUB\\A.WAV", Found("Voice/Demo/Sub/a.wav"), 0},
          {"MAPS\\DEMO\\C.QDM", Found("Maps/Demo/c.qdm"), 0},
          {"DATA\\CAMPAIGNDATA\\DEMO.INI",
           Found("data/campaigndata/demo.INI", "Data/CampaignData/demo.INI"), 3},
          {"DATA\\CAMPAIGNDATA\\OTHER.INI\\INNER.INI",
           Found("data/campaigndata/Other.ini/inner.ini", "Data/CampaignData/Other.ini/inner.ini"),
           0}}},
        {"patterns the builder never passes",
         {{"top.ini", ""}, {"Sub/inner.ini", ""}},
         {},
         {{nullptr, 0, 0, "ERROR: NULL search path passed to GetPatchedFileInfo() (_search_path)"},
          // Without a backslash the folder part is empty and sub-folders are left.
          {"*.*", 1, 1, "ERROR: No backslash found in path. (last_slash)"}},
         "",
         {{"TOP.INI", Found("top.ini"), 0}}},
        {"note lines for unknown extensions",
         {{"Audio/X/take.2/readme", ""}, {"Audio/X/plain", ""}, {"Audio/X/locked.txt", ""}},
         {"Audio/X/locked.txt"},
         {{"Audio\\X", 0, 0, nullptr}},
         "Note: Unrecognized resource file extension locked.txt 33\n"
         "Note: Unrecognized resource file extension plain 32\n"
         "Note: Unrecognized resource file extension readme 32\n",
         {}},
        {"a name of 79 characters",
         {{"Audio/X/" + longName + ".wav", ""}},
         {},
         {{"Audio\\X", 1, 1, nullptr}},
         "",
         {{"AUDIO\\X\\" + std::string(67, 'A') + ".WAV", Found("Audio/X/" + longName + ".wav"),
           0}}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.What);
        testsupport::TempFolder folder;
        for (const auto& [path, bytes] : c.Files) {
            folder.Write(path, bytes);
        }
        for (const std::string& path : c.ReadOnly) {
            std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
        }
        PackageBuilder builder;
        std::string notes;
        for (const ScanCall& call : c.Calls) {
            SCOPED_TRACE(call.Pattern != nullptr ? call.Pattern : "(null)");
            testing::internal::CaptureStdout();
            const int result = builder.GetPatchedFileInfo(call.Pattern);
            std::fflush(stdout);
            notes += testing::internal::GetCapturedStdout();
            EXPECT_EQ(result, call.Result);
            if (call.Report != nullptr) {
                EXPECT_STREQ(DiagRecorded().ReportText, call.Report);
            }
            size_t total = 0;
            for (const FileNode* node = builder.FileList; node != nullptr; node = node->Next) {
                ++total;
            }
            EXPECT_EQ(total, call.Total);
        }
        EXPECT_EQ(notes, c.Notes);
        EXPECT_EQ(Catalog(builder), c.Catalog);
    }
}

// One more than the 79 characters of the table's longest name. The length is
// checked before the extension, so a skipped file ends the run too.
TEST(ContentScan, NameOfEightyCharactersIsFatal) {
    testsupport::TempFolder folder;
    folder.Write("Voice/X/" + std::string(68, 'b') + ".qdw", "");
    PackageBuilder builder;
    EXPECT_EXIT(builder.GetPatchedFileInfo("Voice\\X"),
                testing::ExitedWithCode(testsupport::ExitCode(999)), "");
}

#ifndef _WIN32
// A file whose length cannot be taken (here a link to nothing) is never
// catalogued: the build ends at it as staging ends at a file it cannot open.
TEST(ContentScanDeathTest, FileWithoutALengthEndsTheBuild) {
    testsupport::TempFolder folder;
    folder.Write("Voice/X/ok.dat", "ok");
    std::filesystem::create_symlink("nowhere.dat", "Voice/X/gone.dat");
    PackageBuilder builder;
    EXPECT_EXIT(
        {
            builder.GetPatchedFileInfo("Voice\\X");
            std::exit(0);
        },
        testing::ExitedWithCode(testsupport::ExitCode(20)), "");
}
#endif

// The scan is a safe point: an interrupt noted during it ends the build at
// the next entry, not after the whole scan.
TEST(ContentScanDeathTest, InterruptEndsTheScan) {
    testsupport::TempFolder folder;
    folder.Write("Voice/X/a.dat", "a");
    PackageBuilder builder;
#ifdef _WIN32
    const auto endedByCtrlC = testing::ExitedWithCode(static_cast<int>(0xC000013Au));
#else
    const auto endedByCtrlC = testing::KilledBySignal(SIGINT);
#endif
    EXPECT_EXIT(
        {
            plat::HoldInterrupts();
            plat::NoteInterrupt(plat::KeyboardInterrupt());
            builder.GetPatchedFileInfo("Voice\\X");
            std::exit(1);
        },
        endedByCtrlC, "");
}

} // namespace
