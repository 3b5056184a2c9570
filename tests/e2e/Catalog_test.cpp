// What a whole build catalogues from the game folder, and the builds that
// the catalog ends: the lines of the run and what is left in the folder.
#include "e2e/GameFolder.h"
#include "support/ExitStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace e2e {
namespace {

using testsupport::ExitCode;
using Lines = std::vector<std::string>;

const std::vector<std::string> kArgs = {"DM", "1.0", "Demo"};
const char* const kSuccess = "Olvex_campaign completed successfully.";
const char* const kPackage = "Demo.QDX";
const char* const kSettings = "Data/CampaignData/Demo.ini";

// The lines after "Building campaign file".
Lines AfterBuilding(const RunResult& run) {
    Lines rest = AfterUsage(run);
    auto at = std::find(rest.begin(), rest.end(), "Building campaign file");
    EXPECT_NE(at, rest.end()) << run.Output;
    return at == rest.end() ? Lines{} : Lines(at + 1, rest.end());
}

// The catalog lines of a build: notes from the scan and the "Adding" lines
// that staging prints in catalog order.
Lines CatalogLines(const RunResult& run) {
    Lines picked;
    for (const std::string& line : AfterBuilding(run)) {
        if (line.rfind("Note: ", 0) == 0 || line.rfind("Adding '", 0) == 0) {
            picked.push_back(line);
        }
    }
    return picked;
}

struct CatalogCase {
    const char* Name = "";                                       // of the test: letters and digits
    std::vector<std::pair<std::string, std::string>> Files = {}; // path, bytes
    void (*Prepare)(const GameFolder&) = nullptr;                // after the files are written
    const char* HostOnly = nullptr; // why the emulator cannot run the case
    Lines Expected = {};            // a build: its catalog lines; a failure: all after "Building"
    bool AnyOrder = false;          // the catalog lines are compared sorted
    int Status = 0;
    Lines Top = {}; // the game folder's entries after the run
};

void PrintTo(const CatalogCase& c, std::ostream* out) {
    *out << c.Name;
}

std::string CaseName(const testing::TestParamInfo<CatalogCase>& info) {
    return info.param.Name;
}

// Writes the case's files, runs the tool and checks the status and the
// folder it leaves.
RunResult RunCase(const CatalogCase& c, const GameFolder& game) {
    for (const auto& [path, bytes] : c.Files) {
        game.Write(path, bytes);
    }
    if (c.Prepare != nullptr) {
        c.Prepare(game);
    }
    RunResult run = game.Run(kArgs);
    EXPECT_EQ(run.Status, ExitCode(c.Status)) << run.Output;
    EXPECT_EQ(game.Entries(), c.Top);
    return run;
}

class CatalogBuild : public testing::TestWithParam<CatalogCase> {};

TEST_P(CatalogBuild, Succeeds) {
    const CatalogCase& c = GetParam();
    if (c.HostOnly != nullptr && UnderEmulator()) {
        GTEST_SKIP() << c.HostOnly;
    }
    GameFolder game;
    RunResult run = RunCase(c, game);
    ASSERT_FALSE(run.Lines.empty());
    EXPECT_EQ(run.Lines.back(), kSuccess);
    Lines lines = CatalogLines(run);
    if (c.AnyOrder) {
        std::sort(lines.begin(), lines.end());
    }
    EXPECT_EQ(lines, c.Expected);
}

std::vector<CatalogCase> Builds() {
    return {
        {.Name = "SettingsFileAlone",
         .Files = {{kSettings, "[campaign]"}},
         .Expected = {"Adding 'DATA\\CAMPAIGNDATA\\DEMO.INI' length: 10"},
         .Top = {"Data", kPackage}},
        {.Name = "ContentRootsInHashOrder",
         .Files = {{kSettings, "1"},
                   {"Maps/Demo/a.qdm", "22"},
                   {"Maps/Demo/b.ini", "not a map"},
                   {"Maps/Demo/Old/c.qdm", "not entered"},
                   {"Audio/Demo/Music/Deep/Theme.wav", "333"},
                   {"Audio/Demo/zed.dat", "4444"},
                   {"Audio/Demo/skip.QDW", ""},
                   {"Audio/Demo/Music/skip.scc", ""},
                   {"Voice/Demo/v/line.wav", "55555"},
                   {"Cinematics/Demo/intro.BIK", "666666"},
                   {"Cinematics/Other/elsewhere.bik", ""}},
         .Expected = {"Adding 'AUDIO\\DEMO\\ZED.DAT' length: 4",
                      "Adding 'VOICE\\DEMO\\V\\LINE.WAV' length: 5",
                      "Adding 'AUDIO\\DEMO\\MUSIC\\DEEP\\THEME.WAV' length: 3",
                      "Adding 'MAPS\\DEMO\\A.QDM' length: 2",
                      "Adding 'DATA\\CAMPAIGNDATA\\DEMO.INI' length: 1",
                      "Adding 'CINEMATICS\\DEMO\\INTRO.BIK' length: 6"},
         .Top = {"Audio", "Cinematics", "Data", kPackage, "Maps", "Voice"}},
        {.Name = "FoldersInOtherLetterCases",
         .Files = {{"data/campaigndata/demo.INI", "abc"},
                   {"MAPS/DEMO/m.QDM", "mm"},
                   {"audio/demo/Sub/x.Dat", "xxxx"}},
         .Expected = {"Adding 'AUDIO\\DEMO\\SUB\\X.DAT' length: 4",
                      "Adding 'DATA\\CAMPAIGNDATA\\DEMO.INI' length: 3",
                      "Adding 'MAPS\\DEMO\\M.QDM' length: 2"},
         .AnyOrder = true,
         .Top = {kPackage, "MAPS", "audio", "data"}},
        {.Name = "NotesForUnknownExtensions",
         .Files = {{kSettings, ""},
                   {"Audio/Demo/x.txt", ""},
                   {"Audio/Demo/plain", ""},
                   {"Audio/Demo/take.2/readme", ""},
                   {"Audio/Demo/locked.txt", ""}},
         // The read-only bit comes from the mode, also for a user who may
         // write anyway.
         .Prepare =
             [](const GameFolder& game) {
                 fs::permissions(game.Path() / "Audio/Demo/locked.txt", fs::perms::owner_write,
                                 fs::perm_options::remove);
             },
         .Expected = {"Note: Unrecognized resource file extension locked.txt 33",
                      "Note: Unrecognized resource file extension plain 32",
                      "Note: Unrecognized resource file extension readme 32",
                      "Note: Unrecognized resource file extension x.txt 32",
                      "Adding 'DATA\\CAMPAIGNDATA\\DEMO.INI' length: 0"},
         .Top = {"Audio", "Data", kPackage}},
        // "AUDIO\DEMO\" is 11 characters: 79 in all.
        {.Name = "NameOf79Characters",
         .Files = {{kSettings, ""}, {"Audio/Demo/" + std::string(64, 'a') + ".wav", "w"}},
         .Expected = {"Adding 'AUDIO\\DEMO\\" + std::string(64, 'A') + ".WAV' length: 1",
                      "Adding 'DATA\\CAMPAIGNDATA\\DEMO.INI' length: 0"},
         .AnyOrder = true,
         .Top = {"Audio", "Data", kPackage}},
        {.Name = "DanglingLinkIsAnOrdinaryFile",
         .Files = {{kSettings, ""}},
         .Prepare =
             [](const GameFolder& game) {
                 game.MakeFolder("Audio/Demo");
                 fs::create_symlink("nowhere", game.Path() / "Audio/Demo/broken.txt");
             },
         .HostOnly = "the emulator does not report a dangling link as a file",
         .Expected = {"Note: Unrecognized resource file extension broken.txt 32",
                      "Adding 'DATA\\CAMPAIGNDATA\\DEMO.INI' length: 0"},
         .Top = {"Audio", "Data", kPackage}},
    };
}

INSTANTIATE_TEST_SUITE_P(Catalog, CatalogBuild, testing::ValuesIn(Builds()), CaseName);

class CatalogFailure : public testing::TestWithParam<CatalogCase> {};

TEST_P(CatalogFailure, EndsTheBuild) {
    const CatalogCase& c = GetParam();
    if (c.HostOnly != nullptr && UnderEmulator()) {
        GTEST_SKIP() << c.HostOnly;
    }
    GameFolder game;
    RunResult run = RunCase(c, game);
    EXPECT_EQ(AfterBuilding(run), c.Expected);
    // A package that a failure leaves behind was never written.
    if (game.Exists(kPackage)) {
        EXPECT_EQ(game.Read(kPackage), "");
    }
}

std::vector<CatalogCase> Failures() {
    const Lines missing = {"Campaign file Data\\CampaignData\\Demo.ini not found."};
    // One character more than the longest name a build takes.
    const std::string tooLong = "Audio/Demo/" + std::string(65, 'a');
    // Where the settings file is missing or a name is too long, the build's
    // files are removed again.
    const Lines leftOver = {"Audio", "Data"};
    return {
        {.Name = "NoSettingsFileAtAll",
         .Files = {{"Audio/Demo/a.wav", "x"}},
         .Expected = missing,
         .Status = 677,
         .Top = {"Audio"}},
        {.Name = "SettingsFileOfAnotherCampaign",
         .Files = {{"Data/CampaignData/Other.ini", "x"}},
         .Expected = missing,
         .Status = 677,
         .Top = {"Data"}},
        {.Name = "FolderOfTheSettingsFileName",
         .Files = {{"Data/CampaignData/Demo.ini/inner.ini", "x"}},
         .Expected = missing,
         .Status = 677,
         .Top = {"Data"}},
        {.Name = "NameOf80CharactersWav",
         .Files = {{kSettings, ""}, {tooLong + ".wav", "w"}},
         .Status = 999,
         .Top = leftOver},
        {.Name = "NameOf80CharactersSkippedType",
         .Files = {{kSettings, ""}, {tooLong + ".qdw", "w"}},
         .Status = 999,
         .Top = leftOver},
        {.Name = "NameOf80CharactersUnknownType",
         .Files = {{kSettings, ""}, {tooLong + ".txt", "w"}},
         .Status = 999,
         .Top = leftOver},
        // A folder whose search passes Windows' path limit: its file is
        // neither packed nor left out unseen.
        {.Name = "FolderPastThePathLimit",
         .Files = {{kSettings, ""}, {"Audio/Demo/" + std::string(248, 'f') + "/x.dat", "x"}},
         .Status = 999,
         .Top = leftOver},
        {.Name = "EmptyFolderPastThePathLimit",
         .Files = {{kSettings, ""},
                   {"Audio/Demo/" + std::string(200, 'f') + "/" + std::string(60, 'g') + "/x.txt",
                    "x"}},
         .Status = 999,
         .Top = leftOver},
        {.Name = "CaseOnlyDuplicatesAreRefused",
         .Files = {{kSettings, ""}, {"Audio/Demo/a.wav", "1"}, {"Audio/Demo/A.wav", "2"}},
         .HostOnly = "a Windows folder cannot hold names that differ only in case",
         .Expected = {"Files would both be packed as AUDIO\\DEMO\\A.WAV:", "  Audio/Demo/A.wav",
                      "  Audio/Demo/a.wav", "Rename one of them."},
         .Status = 24,
         .Top = {"Audio", "Data"}},
    };
}

INSTANTIATE_TEST_SUITE_P(Catalog, CatalogFailure, testing::ValuesIn(Failures()), CaseName);

} // namespace
} // namespace e2e
