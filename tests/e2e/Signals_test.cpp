// The tool against what happens around it while it builds: a standard
// output that is closed, and a reader of its output that goes away.
#include "e2e/GameFolder.h"
#include "e2e/PackageCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace e2e {
namespace {

using testsupport::RunningProgram;

const char* const kPackage = "Harbor Revolt.QDX";

// The command line of a run of the tool, as GameFolder::Run makes it.
std::vector<std::string> ToolCommand() {
    std::vector<std::string> argv;
    const char* runner = std::getenv("OLVEX_RUNNER");
    if (runner != nullptr && runner[0] != '\0') {
        argv.push_back(runner);
    }
    argv.push_back(Executable());
    for (const char* arg : {"HR", "1.2", "Harbor", "Revolt"}) {
        argv.push_back(arg);
    }
    return argv;
}

// Checks a run that must have built the campaign: status 0, the package
// right by the model, and nothing else left beside the game's files.
void ExpectCompletePackage(const GameFolder& game, const testsupport::RunResult& run) {
    EXPECT_EQ(run.Status, 0) << run.Output;
    EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Data", kPackage, "Voice"}));
    Campaign model = CampaignFromFolder(game.Path(), "Harbor Revolt", "HR", 1020000);
    EXPECT_EQ(CheckPackage(game.Read(kPackage), model), std::vector<std::string>{});
}

// A campaign of 2000 small files: its "Adding" lines come to about 200 KB,
// far more than an output buffer or a pipe holds, so they are written out
// while the build's files are open.
void WriteManyFiles(const GameFolder& game) {
    game.Write("Data/CampaignData/Harbor Revolt.ini", "[campaign]");
    for (int n = 0; n < 2000; ++n) {
        game.Write("Voice/Harbor Revolt/a line of the story, number " + std::to_string(n) + ".dat",
                   std::to_string(n));
    }
}

// Started with standard output closed, the tool must not take descriptor 1
// for a file of the build: its lines would end up inside the package.
TEST(Signals, ClosedStandardOutput) {
    GameFolder game;
    WriteManyFiles(game);
    RunningProgram tool(ToolCommand(), game.Path(), RunningProgram::Output::Closed);
    ASSERT_TRUE(tool.Started());
    ExpectCompletePackage(game, tool.Finish(120000));
}

// A reader that stops after three lines, as "| head -n 3" does: the lines
// after it are lost, the build is not.
TEST(Signals, ReaderOfTheOutputGoesAway) {
    GameFolder game;
    WriteManyFiles(game);
    RunningProgram tool(ToolCommand(), game.Path());
    ASSERT_TRUE(tool.Started());
    ASSERT_TRUE(tool.ReadLines(3, 60000));
    tool.CloseOutput();
    testsupport::RunResult run = tool.Finish(120000);
    EXPECT_EQ(tool.EndingSignal(), 0);
    ExpectCompletePackage(game, run);
}

} // namespace
} // namespace e2e
