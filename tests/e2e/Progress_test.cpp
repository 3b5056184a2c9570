// The progress line of a build on a terminal: drawn on standard error, and
// only there, while the data are staged and laid out, and gone before every
// console line, so that standard output says what it says on a pipe.
#include "e2e/GameFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace e2e {
namespace {

using testsupport::RunningProgram;
using testsupport::RunOptions;

// Large files, so that the line is drawn in both steps, between small ones,
// whose lines then come while it is shown.
void WriteCampaign(const GameFolder& game) {
    game.Write("Data/CampaignData/Tide.ini", "[Campaign]\n");
    for (int n = 0; n < 6; ++n) {
        game.WriteSized("Cinematics/Tide/part" + std::to_string(n) + ".bik", 3u << 20);
        for (int k = 0; k < 8; ++k) {
            game.Write("Audio/Tide/cue" + std::to_string(n) + std::to_string(k) + ".dat",
                       std::string(100 + 37 * k, 'a'));
        }
    }
}

RunResult RunTide(const GameFolder& game, RunOptions::ErrorOutput errors) {
    RunOptions options;
    options.Errors = errors;
    // A redraw at every reading of the clock, however fast the build.
    options.Environment = {"OLVEX_PROGRESS_INTERVAL_MS=0"};
    std::vector<std::string> argv;
    if (UnderEmulator()) {
        argv.push_back(std::getenv("OLVEX_RUNNER"));
    }
    argv.insert(argv.end(), {Executable(), "TD", "1.0", "Tide"});
    return testsupport::RunProgram(argv, game.Path(), options);
}

// What a terminal shows of the bytes: a carriage return goes back to the
// start of the line, where later text overwrites earlier text. Spaces at
// the end of a line show nothing and are dropped.
std::vector<std::string> Screen(const std::string& raw) {
    std::vector<std::string> lines(1);
    size_t column = 0;
    for (char c : raw) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            std::string& line = lines.back();
            if (column < line.size()) {
                line[column] = c;
            } else {
                line.push_back(c);
            }
            ++column;
        }
    }
    for (std::string& line : lines) {
        line.erase(line.find_last_not_of(' ') + 1);
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

std::vector<std::string> WithoutEndSpaces(std::vector<std::string> lines) {
    for (std::string& line : lines) {
        line.erase(line.find_last_not_of(' ') + 1);
    }
    return lines;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(Progress, OnlyStandardErrorOnATerminalCarriesTheLine) {
    GameFolder game;
    WriteCampaign(game);
    const RunResult piped = RunTide(game, RunOptions::ErrorOutput::Pipe);
    ASSERT_EQ(piped.Status, 0) << piped.Output;
    EXPECT_EQ(piped.Error, "") << "no progress into a pipe";
    ASSERT_GT(AfterUsage(piped).size(), 49u) << "one line per file";

    const RunResult terminal = RunTide(game, RunOptions::ErrorOutput::Terminal);
    ASSERT_EQ(terminal.Status, 0) << terminal.Output;
    EXPECT_EQ(terminal.Raw, piped.Raw) << "standard output is the same byte for byte";
    if (UnderEmulator()) {
        return; // whether the emulator gives the program a console is its own affair
    }
    EXPECT_GE(Count(terminal.Error, "Staging "), 2u) << terminal.Error;
    EXPECT_GE(Count(terminal.Error, "Laying out "), 2u) << terminal.Error;
    EXPECT_EQ(terminal.Error.find('\n'), std::string::npos) << "the line is never ended";
    // The last bytes are a clearing: the line is gone when the tool ends.
    EXPECT_EQ(Screen(terminal.ErrorRaw), std::vector<std::string>{}) << terminal.Error;
}

TEST(Progress, ConsoleLinesOnTheSameTerminalShowNothingOfTheLine) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "the emulator draws its console on the terminal with control sequences";
    }
    GameFolder game;
    WriteCampaign(game);
    const RunResult piped = RunTide(game, RunOptions::ErrorOutput::Drop);
    ASSERT_EQ(piped.Status, 0) << piped.Output;

    const RunResult shared = RunTide(game, RunOptions::ErrorOutput::SharedTerminal);
    ASSERT_EQ(shared.Status, 0) << shared.Output;
    EXPECT_GE(Count(shared.Raw, "\rStaging "), 2u) << shared.Raw;
    EXPECT_GE(Count(shared.Raw, "\rLaying out "), 2u) << shared.Raw;
    EXPECT_EQ(Screen(shared.Raw), WithoutEndSpaces(piped.Lines));
}

// Ctrl+C while the line is shown: the tool ends by the signal, as always,
// and leaves the terminal's line empty for the shell's prompt.
TEST(Progress, AnInterruptedBuildLeavesTheLineCleared) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "whether the emulator gives the program a console is its own affair";
    }
    GameFolder game;
    game.Write("Data/CampaignData/Tide.ini", "[Campaign]\n");
    game.WriteSized("Cinematics/Tide/long.bik", 600u << 20);
    // The line is drawn from the first step on, so that a fast disk does not
    // finish the build before it is there to be interrupted.
    RunningProgram tool({"env", "OLVEX_PROGRESS_INTERVAL_MS=0", Executable(), "TD", "1.0", "Tide"},
                        game.Path(), RunningProgram::Output::Pipe, {},
                        RunningProgram::Errors::Terminal);
    ASSERT_TRUE(tool.Started());
    ASSERT_TRUE(tool.ReadErrorsUntil("Staging ", 60000)) << "the line was never drawn";
    ASSERT_TRUE(tool.Signal(SIGINT));
    const testsupport::RunResult run = tool.Finish(30000);
    EXPECT_EQ(tool.EndingSignal(), SIGINT) << "status " << run.Status;
    EXPECT_EQ(run.Output.find("Length of campaign file"), std::string::npos)
        << "the build was stopped before its end";
    EXPECT_EQ(Screen(run.ErrorRaw), std::vector<std::string>{}) << run.Error;
    EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Cinematics", "Data"}));
}

} // namespace
} // namespace e2e
