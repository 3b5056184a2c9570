#include "e2e/GameFolder.h"
#include "support/ExitStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace e2e {
namespace {

using testsupport::ExitCode;

using Lines = std::vector<std::string>;

const std::vector<std::string> kArgs = {"DM", "1.0", "Demo"};
const char* const kSuccess = "Olvex_campaign completed successfully.";
const char* const kStaging = "Olvex_campaign_temp_file.bin";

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

void ExpectSuccess(const RunResult& run) {
    EXPECT_EQ(run.Status, 0) << run.Output;
    ASSERT_FALSE(run.Lines.empty());
    EXPECT_EQ(run.Lines.back(), kSuccess);
}

TEST(Catalog, SettingsFileAlone) {
    GameFolder game;
    game.Write("Data/CampaignData/Demo.ini", "[campaign]");
    RunResult run = game.Run(kArgs);
    ExpectSuccess(run);
    EXPECT_EQ(CatalogLines(run), Lines{"Adding 'DATA\\CAMPAIGNDATA\\DEMO.INI' length: 10"});
    EXPECT_EQ(game.Entries(), (Lines{"Data", "Demo.QDX"}));
}

TEST(Catalog, MissingSettingsFileEndsWith677) {
    struct Case {
        const char* Label;
        const char* File; // written instead of the settings file
    };
    const Case cases[] = {
        {"nothing", "Audio/Demo/a.wav"},
        {"other campaign", "Data/CampaignData/Other.ini"},
        {"folder of that name", "Data/CampaignData/Demo.ini/inner.ini"},
    };
    for (const Case& c : cases) {
        GameFolder game;
        game.Write(c.File, "x");
        RunResult run = game.Run(kArgs);
        EXPECT_EQ(run.Status, ExitCode(677)) << c.Label;
        EXPECT_EQ(AfterBuilding(run),
                  Lines{"Campaign file Data\\CampaignData\\Demo.ini not found."})
            << c.Label;
        // The package and the staging file are deleted again.
        for (const std::string& name : game.Entries()) {
            EXPECT_TRUE(name == "Audio" || name == "Data") << c.Label << ": " << name;
        }
    }
}

TEST(Catalog, ContentRootsInHashOrder) {
    GameFolder game;
    game.Write("Data/CampaignData/Demo.ini", "1");
    game.Write("Maps/Demo/a.qdm", "22");
    game.Write("Maps/Demo/b.ini", "not a map");
    game.Write("Maps/Demo/Old/c.qdm", "not entered");
    game.Write("Audio/Demo/Music/Deep/Theme.wav", "333");
    game.Write("Audio/Demo/zed.dat", "4444");
    game.Write("Audio/Demo/skip.QDW", "");
    game.Write("Audio/Demo/Music/skip.scc", "");
    game.Write("Voice/Demo/v/line.wav", "55555");
    game.Write("Cinematics/Demo/intro.BIK", "666666");
    game.Write("Cinematics/Other/elsewhere.bik", "");
    RunResult run = game.Run(kArgs);
    ExpectSuccess(run);
    EXPECT_EQ(CatalogLines(run), (Lines{
                                     "Adding 'AUDIO\\DEMO\\ZED.DAT' length: 4",
                                     "Adding 'VOICE\\DEMO\\V\\LINE.WAV' length: 5",
                                     "Adding 'AUDIO\\DEMO\\MUSIC\\DEEP\\THEME.WAV' length: 3",
                                     "Adding 'MAPS\\DEMO\\A.QDM' length: 2",
                                     "Adding 'DATA\\CAMPAIGNDATA\\DEMO.INI' length: 1",
                                     "Adding 'CINEMATICS\\DEMO\\INTRO.BIK' length: 6",
                                 }));
}

TEST(Catalog, FoldersInOtherLetterCases) {
    GameFolder game;
    game.Write("data/campaigndata/demo.INI", "abc");
    game.Write("MAPS/DEMO/m.QDM", "mm");
    game.Write("audio/demo/Sub/x.Dat", "xxxx");
    RunResult run = game.Run(kArgs);
    ExpectSuccess(run);
    Lines lines = CatalogLines(run);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (Lines{
                         "Adding 'AUDIO\\DEMO\\SUB\\X.DAT' length: 4",
                         "Adding 'DATA\\CAMPAIGNDATA\\DEMO.INI' length: 3",
                         "Adding 'MAPS\\DEMO\\M.QDM' length: 2",
                     }));
}

TEST(Catalog, NotesForUnknownExtensions) {
    GameFolder game;
    game.Write("Data/CampaignData/Demo.ini", "");
    game.Write("Audio/Demo/x.txt", "");
    game.Write("Audio/Demo/plain", "");
    game.Write("Audio/Demo/take.2/readme", "");
    game.Write("Audio/Demo/locked.txt", "");
    // The read-only bit comes from the mode, also for a user who may write
    // anyway.
    fs::permissions(game.Path() / "Audio/Demo/locked.txt", fs::perms::owner_write,
                    fs::perm_options::remove);
    RunResult run = game.Run(kArgs);
    ExpectSuccess(run);
    EXPECT_EQ(CatalogLines(run), (Lines{
                                     "Note: Unrecognized resource file extension locked.txt 33",
                                     "Note: Unrecognized resource file extension plain 32",
                                     "Note: Unrecognized resource file extension readme 32",
                                     "Note: Unrecognized resource file extension x.txt 32",
                                     "Adding 'DATA\\CAMPAIGNDATA\\DEMO.INI' length: 0",
                                 }));
}

TEST(Catalog, NameLengthLimit) {
    // "AUDIO\DEMO\" is 11 characters.
    {
        GameFolder game;
        game.Write("Data/CampaignData/Demo.ini", "");
        game.Write("Audio/Demo/" + std::string(64, 'a') + ".wav", "w");
        RunResult run = game.Run(kArgs);
        ExpectSuccess(run);
        EXPECT_EQ(CatalogLines(run).size(), 2u);
    }
    for (const char* ext : {".wav", ".qdw", ".txt"}) {
        GameFolder game;
        game.Write("Data/CampaignData/Demo.ini", "");
        game.Write("Audio/Demo/" + std::string(65, 'a') + ext, "w");
        RunResult run = game.Run(kArgs);
        EXPECT_EQ(run.Status, ExitCode(999)) << ext;
        EXPECT_EQ(AfterBuilding(run), Lines{}) << ext;
        // No clean-up: the staging file and the empty package stay.
        EXPECT_EQ(game.Entries(), (Lines{"Audio", "Data", "Demo.QDX", kStaging})) << ext;
        EXPECT_EQ(game.Read("Demo.QDX"), "");
    }
}

TEST(Catalog, CaseOnlyDuplicatesAreRefused) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "a Windows folder cannot hold names that differ only in case";
    }
    GameFolder game;
    game.Write("Data/CampaignData/Demo.ini", "");
    game.Write("Audio/Demo/a.wav", "1");
    game.Write("Audio/Demo/A.wav", "2");
    RunResult run = game.Run(kArgs);
    EXPECT_EQ(run.Status, ExitCode(24));
    EXPECT_EQ(AfterBuilding(run),
              Lines{"Files Audio\\Demo\\A.wav and Audio\\Demo\\a.wav would "
                    "both be packed as AUDIO\\DEMO\\A.WAV; rename one of them."});
    EXPECT_EQ(game.Entries(), (Lines{"Audio", "Data"}));
}

TEST(Catalog, DanglingLinkIsAnOrdinaryFile) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "the emulator does not report a dangling link as a file";
    }
    GameFolder game;
    game.Write("Data/CampaignData/Demo.ini", "");
    game.MakeFolder("Audio/Demo");
    fs::create_symlink("nowhere", game.Path() / "Audio/Demo/broken.txt");
    RunResult run = game.Run(kArgs);
    ExpectSuccess(run);
    EXPECT_EQ(CatalogLines(run), (Lines{
                                     "Note: Unrecognized resource file extension broken.txt 32",
                                     "Adding 'DATA\\CAMPAIGNDATA\\DEMO.INI' length: 0",
                                 }));
}

} // namespace
} // namespace e2e
