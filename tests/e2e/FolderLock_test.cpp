// Builds that meet in one game folder: one at a time, and a refused build
// touches nothing of the other's.
#include "e2e/GameFolder.h"
#include "e2e/PackageCheck.h"
#include "support/ExitStatus.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace e2e {
namespace {

using testsupport::ExitCode;
using testsupport::RunningProgram;

const char kBusyLine[] = "Another Olvex_campaign is building in this folder.";

// A campaign with enough bytes that two builds overlap in time.
void WriteCampaign(const GameFolder& game, const std::string& name, char fill) {
    game.Write("Data/CampaignData/" + name + ".ini", std::string(1, fill) + name);
    for (int n = 0; n < 3; ++n) {
        game.Write("Cinematics/" + name + "/M" + std::to_string(n) + ".DAT",
                   std::string(3000000 + n, fill));
    }
}

std::vector<std::string> ArgsOf(const std::string& name) {
    return {"HR", "1.2", name};
}

// A build started while another process holds the folder's lock says so,
// ends with its own status and leaves every file there as it was, the
// other build's temporary files and package too.
TEST(FolderLock, BusyFolderIsLeftAlone) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "the test holds the lock as the Linux build takes it";
    }
    GameFolder game;
    game.Write("Data/CampaignData/A.ini", "x");
    game.Write("Olvex_campaign_temp_file.bin", "theirs");
    game.Write("header_info_temp_file.bin", "theirs");
    game.Write("A.QDX", "theirs");
    const int folder = ::open(game.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);
    RunResult run = game.Run(ArgsOf("A"));
    ::close(folder);
    EXPECT_EQ(run.Status, ExitCode(26));
    std::vector<std::string> rest = AfterUsage(run);
    ASSERT_FALSE(rest.empty()) << run.Output;
    EXPECT_EQ(rest.back(), kBusyLine);
    EXPECT_EQ(game.Read("Olvex_campaign_temp_file.bin"), "theirs");
    EXPECT_EQ(game.Read("header_info_temp_file.bin"), "theirs");
    EXPECT_EQ(game.Read("A.QDX"), "theirs");
    EXPECT_EQ(game.Entries(),
              (std::vector<std::string>{"A.QDX", "Data", "Olvex_campaign_temp_file.bin",
                                        "header_info_temp_file.bin"}));

    // Released with its holder: the next build runs.
    EXPECT_EQ(game.Run(ArgsOf("A")).Status, 0);
}

// Two builds started together, again and again, of two campaigns and of one
// campaign twice: each run ends with a correct package of its own or is
// refused, and a refused run never costs the other its package.
TEST(FolderLock, BuildsStartedTogether) {
    struct Case {
        std::string First;
        std::string Second;
    };
    const Case cases[] = {{"Alpha", "Beta"}, {"Alpha", "Alpha"}};
    GameFolder game;
    WriteCampaign(game, "Alpha", 'a');
    WriteCampaign(game, "Beta", 'b');
    const Campaign models[] = {CampaignFromFolder(game.Path(), "Alpha", "HR", 1020000),
                               CampaignFromFolder(game.Path(), "Beta", "HR", 1020000)};
    auto modelOf = [&](const std::string& name) -> const Campaign& {
        return name == "Alpha" ? models[0] : models[1];
    };
    int refused = 0;
    for (const Case& c : cases) {
        for (int round = 0; round < 4; ++round) {
            std::filesystem::remove(game.Path() / "Alpha.QDX");
            std::filesystem::remove(game.Path() / "Beta.QDX");
            auto first =
                std::make_unique<RunningProgram>(ToolCommand(ArgsOf(c.First)), game.Path());
            auto second =
                std::make_unique<RunningProgram>(ToolCommand(ArgsOf(c.Second)), game.Path());
            const RunResult runs[] = {first->Finish(120000), second->Finish(120000)};
            const std::string names[] = {c.First, c.Second};
            bool anyBuilt = false;
            for (int n = 0; n < 2; ++n) {
                SCOPED_TRACE(names[n] + " run " + std::to_string(n) + " of round " +
                             std::to_string(round));
                if (runs[n].Status == 0) {
                    anyBuilt = true;
                    EXPECT_EQ(CheckPackage(game.Read(names[n] + ".QDX"), modelOf(names[n])),
                              std::vector<std::string>{});
                } else {
                    ++refused;
                    EXPECT_EQ(runs[n].Status, ExitCode(26)) << runs[n].Output;
                    ASSERT_FALSE(runs[n].Lines.empty());
                    EXPECT_EQ(runs[n].Lines.back(), kBusyLine);
                }
            }
            EXPECT_TRUE(anyBuilt);
            // What the run that was let through built is there and right.
            for (int n = 0; n < 2; ++n) {
                if (runs[n].Status == 0) {
                    EXPECT_TRUE(game.Exists(names[n] + ".QDX"));
                }
            }
            EXPECT_FALSE(game.Exists("Olvex_campaign_temp_file.tmp"));
            EXPECT_FALSE(game.Exists("header_info_temp_file.bin"));
            EXPECT_FALSE(game.Exists("Olvex_campaign_build.lock"));
        }
    }
    // Eight pairs started together overlap at least once.
    EXPECT_GT(refused, 0);
}

// A build killed while it holds the lock leaves the lock to nobody: the
// next build runs and builds its package.
TEST(FolderLock, AKilledBuildHoldsNothing) {
    GameFolder game;
    WriteCampaign(game, "Alpha", 'a');
    const Campaign model = CampaignFromFolder(game.Path(), "Alpha", "HR", 1020000);
    {
        RunningProgram killed(ToolCommand(ArgsOf("Alpha")), game.Path());
        ASSERT_TRUE(killed.Started());
        // Killed once it is building: its "Adding" lines have begun.
        killed.ReadLines(12, 20000);
        killed.Signal(SIGKILL);
        killed.Finish(20000);
    }
    const RunResult next = game.Run(ArgsOf("Alpha"));
    EXPECT_EQ(next.Status, 0) << next.Output;
    EXPECT_EQ(CheckPackage(game.Read("Alpha.QDX"), model), std::vector<std::string>{});
    EXPECT_FALSE(game.Exists("Olvex_campaign_build.lock"));
}

} // namespace
} // namespace e2e
