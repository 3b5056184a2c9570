// Failures of the build driver that can be produced from outside, and the
// removal of what a failed build created.
#include "e2e/GameFolder.h"
#include "support/ExitStatus.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace e2e {
namespace {

using testsupport::ExitCode;

const std::vector<std::string> kEcho = {"Campaign Name is: Harbor Revolt",
                                        "Two-character identifier is: HR", "Version number is: 1.2",
                                        " ", "Building campaign file"};

std::vector<std::string> AfterEcho(const RunResult& run) {
    std::vector<std::string> rest = AfterUsage(run);
    EXPECT_GE(rest.size(), kEcho.size());
    if (rest.size() < kEcho.size()) {
        return {};
    }
    EXPECT_EQ(std::vector<std::string>(rest.begin(), rest.begin() + 5), kEcho);
    return {rest.begin() + 5, rest.end()};
}

TEST(BuildDriver, StagingFileThatCannotBeCreated) {
    GameFolder game;
    game.Write("Data/CampaignData/Harbor Revolt.ini", "x");
    game.MakeFolder("Olvex_campaign_temp_file.bin");
    RunResult run = game.Run({"HR", "1.2", "Harbor", "Revolt"});
    EXPECT_EQ(run.Status, ExitCode(20));
    std::vector<std::string> rest = AfterEcho(run);
    ASSERT_EQ(rest.size(), 1u) << run.Output;
    EXPECT_EQ(rest[0].rfind("ERROR - 'temp.bin' NULL pointer ", 0), 0u) << rest[0];
    // The folder in the way is not removed, and nothing else is left.
    EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Data", "Olvex_campaign_temp_file.bin"}));
}

TEST(BuildDriver, PackageThatCannotBeCreated) {
    GameFolder game;
    game.Write("Data/CampaignData/Harbor Revolt.ini", "x");
    game.MakeFolder("Harbor Revolt.QDX");
    RunResult run = game.Run({"HR", "1.2", "Harbor", "Revolt"});
    EXPECT_EQ(run.Status, ExitCode(676));
    EXPECT_EQ(AfterEcho(run),
              (std::vector<std::string>{"Couldn't open output file Harbor Revolt.QDX"}));
    EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Data", "Harbor Revolt.QDX"}));
}

// A link planted in place of one of the build's files, pointing outside the
// game folder: it is in the way as a folder of that name is, and neither it
// nor what it points to is written, cut or removed.
TEST(BuildDriver, LinksInPlaceOfTheBuildsFilesAreInTheWay) {
    if (UnderEmulator()) {
        // The emulator shows a Linux link as the file it leads to, never as
        // the reparse point by which the Windows build knows a link.
        GTEST_SKIP() << "the emulator hides Linux links from the Windows build";
    }
    struct Case {
        const char* Name;
        int Status;
        const char* LastLine; // its start
    };
    const Case cases[] = {
        {"Olvex_campaign_temp_file.bin", 20, "ERROR - 'temp.bin' NULL pointer "},
        {"Olvex_campaign_temp_file.tmp", 20, "ERROR - creating temp file NULL pointer "},
        {"header_info_temp_file.bin", 20, "ERROR - creating header info file NULL pointer "},
        {"Olvex_campaign_temp_package.bin", 20, "ERROR - creating temp package NULL pointer "},
        {"Harbor Revolt.QDX", 676, "Couldn't open output file Harbor Revolt.QDX"},
    };
    for (const Case& c : cases) {
        for (bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (dangling ? ", dangling" : ""));
            testsupport::TempFolder outside(testsupport::TempFolder::Current::Keep);
            const std::filesystem::path target = outside.Path() / "precious.dat";
            if (!dangling) {
                outside.Write("precious.dat", "precious bytes");
            }
            GameFolder game;
            game.Write("Data/CampaignData/Harbor Revolt.ini", "x");
            game.Write("Audio/Harbor Revolt/a.wav.dat", "sound");
            std::filesystem::create_symlink(target, game.Path() / c.Name);
            RunResult run = game.Run({"HR", "1.2", "Harbor", "Revolt"});
            EXPECT_EQ(run.Status, ExitCode(c.Status)) << run.Output;
            ASSERT_FALSE(run.Lines.empty());
            EXPECT_EQ(run.Lines.back().rfind(c.LastLine, 0), 0u) << run.Lines.back();
            EXPECT_TRUE(std::filesystem::is_symlink(game.Path() / c.Name));
            EXPECT_EQ(std::filesystem::read_symlink(game.Path() / c.Name), target);
            if (dangling) {
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
            } else {
                EXPECT_EQ(outside.Read("precious.dat"), "precious bytes");
            }
            EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Audio", "Data", c.Name}));
        }
    }
}

// A file of the build's that has another name outside the game folder (a
// hard link) is not cut or written through that name: the build makes its
// file anew, and the other name keeps its bytes.
TEST(BuildDriver, HardLinksToTheBuildsFilesKeepTheirBytes) {
    for (const char* name :
         {"Olvex_campaign_temp_file.bin", "Olvex_campaign_temp_file.tmp",
          "header_info_temp_file.bin", "Olvex_campaign_temp_package.bin", "Harbor Revolt.QDX"}) {
        SCOPED_TRACE(name);
        GameFolder game;
        game.Write("Data/CampaignData/Harbor Revolt.ini", "x");
        game.Write("Audio/Harbor Revolt/a.wav.dat", "sound");
        // Beside the game folder, on the same file system.
        game.Write("other/precious.dat", "precious bytes");
        std::error_code linked;
        std::filesystem::create_hard_link(game.Path() / "other/precious.dat", game.Path() / name,
                                          linked);
        if (linked) {
            GTEST_SKIP() << "no hard links here: " << linked.message();
        }
        RunResult run = game.Run({"HR", "1.2", "Harbor", "Revolt"});
        EXPECT_EQ(run.Status, 0) << run.Output;
        EXPECT_EQ(game.Read("other/precious.dat"), "precious bytes");
        EXPECT_EQ(std::filesystem::hard_link_count(game.Path() / "other/precious.dat"), 1u);
        EXPECT_EQ(game.Entries(),
                  (std::vector<std::string>{"Audio", "Data", "Harbor Revolt.QDX", "other"}));
    }
}

TEST(BuildDriver, MissingSettingsFileRemovesWhatTheBuildCreated) {
    GameFolder game;
    game.Write("Maps/Harbor Revolt/a.qdm", "map");
    RunResult run = game.Run({"HR", "1.2", "Harbor", "Revolt"});
    EXPECT_EQ(run.Status, ExitCode(677));
    EXPECT_EQ(AfterEcho(run),
              (std::vector<std::string>{
                  "Campaign file Data\\CampaignData\\Harbor Revolt.ini not found."}));
    EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Maps"}));
}

// A catalogued file that cannot be opened when its bytes are staged: here a
// link whose target is gone, which the folder search still reports.
TEST(BuildDriver, CataloguedFileThatCannotBeOpened) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "the emulator leaves dangling links out of the folder search";
    }
    GameFolder game;
    game.Write("Data/CampaignData/Harbor Revolt.ini", "x");
    game.MakeFolder("Audio/Harbor Revolt");
    std::filesystem::create_symlink("gone.dat", game.Path() / "Audio/Harbor Revolt/broken.dat");
    RunResult run = game.Run({"HR", "1.2", "Harbor", "Revolt"});
    EXPECT_EQ(run.Status, ExitCode(20));
    std::vector<std::string> rest = AfterEcho(run);
    std::vector<std::string> adding;
    for (const std::string& line : rest) {
        if (line.rfind("Adding '", 0) == 0) {
            adding.push_back(line);
        }
    }
    // Staging stops at the file that cannot be opened, after its line.
    ASSERT_FALSE(adding.empty()) << run.Output;
    EXPECT_EQ(adding.back(), "Adding 'AUDIO\\HARBOR REVOLT\\BROKEN.DAT' length: -1");
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back().rfind("ERROR - Failed to open file. NULL pointer ", 0), 0u)
        << rest.back();
    EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Audio", "Data"}));
}

} // namespace
} // namespace e2e
