// The tool against what happens around it while it builds: Ctrl+C, a closed
// terminal or a kill request in each stage of a long build, a standard
// output that is closed, and a reader of its output that goes away.
#include "e2e/GameFolder.h"
#include "e2e/PackageCheck.h"
#include "support/ExitStatus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace e2e {
namespace {

using testsupport::RunningProgram;

const char* const kPackage = "Harbor Revolt.QDX";
const char* const kNewPackage = "Olvex_campaign_temp_package.bin";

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

uintmax_t SizeOf(const GameFolder& game, const char* name) {
    std::error_code ec;
    uintmax_t size = fs::file_size(game.Path() / name, ec);
    return ec ? 0 : size;
}

// Checks a run that must have built the campaign: status 0, the package
// right by the model, and nothing else left beside the game's files.
void ExpectCompletePackage(const GameFolder& game, const testsupport::RunResult& run) {
    EXPECT_EQ(run.Status, 0) << run.Output;
    EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Data", kPackage, "Voice"}));
    Campaign model = CampaignFromFolder(game.Path(), "Harbor Revolt", "HR", 1020000);
    EXPECT_EQ(CheckPackage(game.Read(kPackage), model), std::vector<std::string>{});
}

struct InterruptCase {
    int Signal;
    const char* Stage;
    // True once the build is in the stage, from the files it has written.
    bool (*InStage)(const GameFolder& game);
};

// Two files of 300 MB: every stage of the build copies 600 MB, long enough
// for the test to see each stage begin. The emulator turns only SIGINT into
// a console event (Ctrl+C), so under it every stage gets SIGINT, and the
// Windows build ends with the status of a program ended by Ctrl+C. The
// package of an earlier build stays as it was, and nothing else is left.
TEST(Signals, InterruptedBuildKeepsTheOldPackage) {
    const InterruptCase cases[] = {
        {SIGINT, "staging",
         [](const GameFolder& game) {
             return SizeOf(game, "Olvex_campaign_temp_file.bin") > 0 &&
                    !game.Exists("Olvex_campaign_temp_file.tmp");
         }},
        {SIGTERM, "data area",
         [](const GameFolder& game) { return SizeOf(game, "Olvex_campaign_temp_file.tmp") > 0; }},
        {SIGHUP, "package copy",
         [](const GameFolder& game) { return SizeOf(game, kNewPackage) > (uintmax_t{1} << 20); }},
    };
    for (const InterruptCase& c : cases) {
        const int signal = UnderEmulator() ? SIGINT : c.Signal;
        SCOPED_TRACE(std::string(strsignal(signal)) + " during the " + c.Stage);
        GameFolder game;
        game.Write("Data/CampaignData/Harbor Revolt.ini", "x");
        game.WriteSized("Cinematics/Harbor Revolt/one.bik", 300u << 20);
        game.WriteSized("Cinematics/Harbor Revolt/two.bik", 300u << 20);
        const std::string old = "the package of an earlier build";
        game.Write(kPackage, old);
        RunningProgram tool(ToolCommand(), game.Path());
        ASSERT_TRUE(tool.Started());
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!c.InStage(game) && tool.Running() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(tool.Running()) << "the build ended before its " << c.Stage;
        ASSERT_TRUE(c.InStage(game)) << "the build never reached its " << c.Stage;

        ASSERT_TRUE(tool.Signal(signal));
        testsupport::RunResult run = tool.Finish(30000);

        if (UnderEmulator()) {
            EXPECT_EQ(run.Status, testsupport::ExitCode(static_cast<int>(0xC000013Au)));
        } else {
            EXPECT_EQ(tool.EndingSignal(), signal) << "status " << run.Status;
        }
        // Stopped at once, not when the stage was over: the package copy, the
        // last long stage, was never finished. (Checked by what the tool
        // printed, not by a clock, which a busy machine slows.)
        EXPECT_EQ(run.Output.find("Length of campaign file"), std::string::npos) << run.Output;
        EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Cinematics", "Data", kPackage}));
        EXPECT_EQ(game.Read(kPackage), old);
        // The lines printed before the end still reach the pipe.
        EXPECT_NE(run.Output.find("\nAdding 'CINEMATICS\\HARBOR REVOLT\\"), std::string::npos)
            << run.Output;
    }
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
