// Rebuilds over the package of an earlier build: whatever ends a rebuild
// before its new package is complete, the old package stays byte for byte
// and nothing else of the rebuild is left; a complete new package takes its
// place whole.
#include "e2e/GameFolder.h"
#include "e2e/PackageCheck.h"
#include "support/ExitStatus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace e2e {
namespace {

using testsupport::ExitCode;
using testsupport::RunningProgram;
using testsupport::RunOptions;

const std::vector<std::string> kArgs = {"DM", "1.0", "Demo"};
const char* const kPackage = "Demo.QDX";
const char* const kNewPackage = "Olvex_campaign_temp_package.bin";
const char* const kSettings = "Data/CampaignData/Demo.ini";

RunResult RunWith(const GameFolder& game, const std::vector<std::string>& environment = {},
                  const std::vector<std::string>& before = {}) {
    RunOptions options;
    options.Errors = RunOptions::ErrorOutput::Pipe;
    options.Environment = environment;
    std::vector<std::string> command = before;
    for (const std::string& part : ToolCommand(kArgs)) {
        command.push_back(part);
    }
    return testsupport::RunProgram(command, game.Path(), options);
}

// A small campaign, built once: its package is the old one of each case.
std::string BuildFirst(const GameFolder& game) {
    game.Write(kSettings, "[campaign]");
    game.Write("Audio/Demo/theme.dat", std::string(3000, 't'));
    game.Write("Voice/Demo/line.dat", "a line");
    const RunResult first = game.Run(kArgs);
    EXPECT_EQ(first.Status, 0) << first.Output;
    return game.Read(kPackage);
}

struct FailedRebuild {
    const char* Name;
    int Status;
    void (*Break)(const GameFolder& game); // what makes the rebuild fail
    std::vector<std::string> Environment = {};
    std::vector<std::string> Before = {}; // the command that runs the tool
    const char* HostOnly = nullptr;       // why the emulator cannot run the case
    std::string ErrorLine = "";           // standard error, all of it
    const char* LastLine = "";            // how standard output's last line starts
};

TEST(Rebuild, EveryFailureKeepsTheOldPackage) {
    // Found paths as the build shows them.
    const std::string voice = UnderEmulator() ? "Voice\\Demo\\" : "Voice/Demo/";
    const std::string longName = std::string(66, 'n') + ".dat"; // 81 characters packed
    const std::string deep = std::string(248, 'f');
    const FailedRebuild cases[] = {
        {.Name = "two files packed under one name",
         .Status = 24,
         .Break = [](const GameFolder& game) { game.Write("Audio/Demo/THEME.dat", "twin"); },
         .HostOnly = "a Windows folder cannot hold names that differ only in case",
         .LastLine = "Rename one of them."},
        {.Name = "a named pipe",
         .Status = 20,
         .Break =
             [](const GameFolder& game) {
                 ASSERT_EQ(::mkfifo((game.Path() / "Voice/Demo/pipe.dat").c_str(), 0644), 0);
             },
         .HostOnly = "a Windows folder holds no pipes",
         .LastLine = "ERROR - Failed to open file. NULL pointer "},
        {.Name = "an unknown code page",
         .Status = 25,
         .Break = [](const GameFolder&) {},
         .Environment = {"OLVEX_CODEPAGE=bogus"},
         .HostOnly = "OLVEX_CODEPAGE belongs to the Linux build",
         .LastLine = "Give the number of a Windows code page"},
        {.Name = "no settings file",
         .Status = 677,
         .Break = [](const GameFolder& game) { fs::remove(game.Path() / kSettings); },
         .LastLine = "Campaign file Data\\CampaignData\\Demo.ini not found."},
        {.Name = "a write that fails",
         .Status = 873,
         .Break =
             [](const GameFolder& game) {
                 game.Write("Voice/Demo/big.dat", std::string(300000, 'b'));
             },
         .Before = {"prlimit", "--fsize=100000"},
         .HostOnly = "a file-size limit is the Linux build's",
         .LastLine = "The build needs "},
        {.Name = "a path too long",
         .Status = 999,
         .Break =
             [](const GameFolder& game) {
                 game.Write("Voice/Demo/" + std::string(66, 'n') + ".dat", "x");
             },
         .ErrorLine = "Olvex_campaign: " + voice + longName +
                      " is 81 characters long in the package, more than the 79 it can hold: "
                      "shorten its name or the names of its folders, then build again.\n",
         .LastLine = "Building campaign file"},
        {.Name = "a folder past the path limit",
         .Status = 999,
         .Break =
             [](const GameFolder& game) {
                 game.Write("Voice/Demo/" + std::string(248, 'f') + "/x.dat", "x");
             },
         .ErrorLine = "Olvex_campaign: the folder " + voice + deep +
                      " makes a search path of 263 characters, more than the 259 of a Windows "
                      "path: shorten its name or the names of the folders above it, then build "
                      "again.\n",
         .LastLine = "Building campaign file"},
    };
    for (const FailedRebuild& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.HostOnly != nullptr && UnderEmulator()) {
            std::printf("skipped under the emulator: %s: %s\n", c.Name, c.HostOnly);
            continue;
        }
        GameFolder game;
        const std::string old = BuildFirst(game);
        ASSERT_FALSE(old.empty());
        c.Break(game);
        const std::vector<std::string> before = game.Tree();
        const RunResult run = RunWith(game, c.Environment, c.Before);
        EXPECT_EQ(run.Status, ExitCode(c.Status)) << run.Output;
        ASSERT_FALSE(run.Lines.empty());
        EXPECT_EQ(run.Lines.back().rfind(c.LastLine, 0), 0u) << run.Output;
        EXPECT_EQ(run.Error, c.ErrorLine);
        EXPECT_EQ(game.Read(kPackage), old);
        EXPECT_EQ(game.Tree(), before);
    }
}

// A campaign large enough that each stage of its build lasts long enough to
// be seen from outside.
void WriteLargeCampaign(const GameFolder& game) {
    game.Write(kSettings, "[campaign]");
    game.WriteSized("Cinematics/Demo/one.bik", 300u << 20);
    game.WriteSized("Cinematics/Demo/two.bik", 300u << 20);
}

uintmax_t SizeOf(const GameFolder& game, const char* name) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(game.Path() / name, ec);
    return ec ? 0 : size;
}

// Waits until the build writes its new package, or gives up after a minute.
bool WaitForTheNewPackage(const GameFolder& game, const RunningProgram& tool) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (SizeOf(game, kNewPackage) < (uintmax_t{1} << 20) && tool.Running() &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return tool.Running() && SizeOf(game, kNewPackage) > 0;
}

// A build killed midway cleans up nothing; the next build, whatever its
// end, removes what it left, and the old package stays until a new one is
// complete.
TEST(Rebuild, AKilledBuildsFilesGoWithTheNextRun) {
    GameFolder game;
    WriteLargeCampaign(game);
    const std::string old = "the package of an earlier build";
    game.Write(kPackage, old);
    {
        RunningProgram killed(ToolCommand(kArgs), game.Path());
        ASSERT_TRUE(killed.Started());
        ASSERT_TRUE(WaitForTheNewPackage(game, killed));
        killed.Signal(SIGKILL);
        killed.Finish(20000);
    }
    EXPECT_EQ(game.Read(kPackage), old);
    EXPECT_TRUE(game.Exists(kNewPackage));
    EXPECT_TRUE(game.Exists("Olvex_campaign_temp_file.tmp"));

    // A rerun that fails removes the killed run's files with its own.
    const std::string settings = game.Read(kSettings);
    fs::remove(game.Path() / kSettings);
    const RunResult failed = game.Run(kArgs);
    EXPECT_EQ(failed.Status, ExitCode(677)) << failed.Output;
    EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Cinematics", "Data", kPackage}));
    EXPECT_EQ(game.Read(kPackage), old);

    // One that succeeds replaces the old package.
    game.Write(kSettings, settings);
    const RunResult built = game.Run(kArgs);
    EXPECT_EQ(built.Status, 0) << built.Output;
    EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Cinematics", "Data", kPackage}));
    EXPECT_GT(SizeOf(game, kPackage), 600u << 20);
}

// What takes the old package's place while the build runs is in the way of
// the new one, as it would have been at the start: a read-only package, or
// a link. It stays as it is, and the build ends as for a package that cannot
// be created.
TEST(Rebuild, WhatTakesThePackagesPlaceMeanwhileStays) {
    struct Case {
        const char* Name;
        void (*Change)(const GameFolder& game, const fs::path& outside);
        const char* HostOnly;
    };
    const Case cases[] = {
        {"made read-only",
         [](const GameFolder& game, const fs::path&) {
             fs::permissions(game.Path() / kPackage,
                             fs::perms::owner_write | fs::perms::group_write |
                                 fs::perms::others_write,
                             fs::perm_options::remove);
         },
         nullptr},
        {"replaced by a link",
         [](const GameFolder& game, const fs::path& outside) {
             fs::remove(game.Path() / kPackage);
             fs::create_symlink(outside, game.Path() / kPackage);
         },
         "the emulator hides Linux links from the Windows build"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.HostOnly != nullptr && UnderEmulator()) {
            std::printf("skipped under the emulator: %s: %s\n", c.Name, c.HostOnly);
            continue;
        }
        testsupport::TempFolder elsewhere(testsupport::TempFolder::Current::Keep);
        elsewhere.Write("precious.dat", "precious bytes");
        const fs::path outside = elsewhere.Path() / "precious.dat";
        GameFolder game;
        WriteLargeCampaign(game);
        const std::string old = "the package of an earlier build";
        game.Write(kPackage, old);
        RunningProgram tool(ToolCommand(kArgs), game.Path());
        ASSERT_TRUE(tool.Started());
        ASSERT_TRUE(WaitForTheNewPackage(game, tool)) << "the build ended before its package";
        c.Change(game, outside);
        const RunResult run = tool.Finish(120000);
        EXPECT_EQ(run.Status, ExitCode(676)) << run.Output;
        ASSERT_FALSE(run.Lines.empty());
        EXPECT_EQ(run.Lines.back(), "Couldn't open output file Demo.QDX");
        EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Cinematics", "Data", kPackage}));
        EXPECT_EQ(elsewhere.Read("precious.dat"), "precious bytes");
        if (fs::is_symlink(game.Path() / kPackage)) {
            EXPECT_EQ(fs::read_symlink(game.Path() / kPackage), outside);
        } else {
            EXPECT_EQ(game.Read(kPackage), old);
        }
    }
}

// On Windows a program that holds the old package open (the launcher, as a
// rule) keeps it from being replaced: the build says so, ends as for a
// package that cannot be created, and leaves the old package as it was. The
// package is held by a small Windows program built beside the tool.
TEST(Rebuild, APackageHeldOpenElsewhereStays) {
    if (!UnderEmulator()) {
        GTEST_SKIP() << "Linux replaces a file that another program holds open";
    }
    const fs::path holder = fs::path(Executable()).parent_path() / "olvex_hold_open.exe";
    if (!fs::exists(holder)) {
        GTEST_SKIP() << "no " << holder << " beside the tool: it is built with the Windows tests";
    }
    GameFolder game;
    const std::string old = BuildFirst(game);
    std::vector<std::string> holdCommand = ToolCommand({kPackage});
    holdCommand[holdCommand.size() - 2] = holder.string();
    RunningProgram hold(holdCommand, game.Path());
    ASSERT_TRUE(hold.Started());
    ASSERT_TRUE(hold.ReadLines(1, 60000)) << "the holder did not open the package";
    const RunResult run = game.Run(kArgs);
    hold.Signal(SIGKILL);
    hold.Finish(20000);
    if (run.Status == 0) {
        GTEST_SKIP() << "the emulator lets a file held open without sharing its deletion be "
                        "replaced";
    }
    EXPECT_EQ(run.Status, ExitCode(676)) << run.Output;
    ASSERT_GE(run.Lines.size(), 2u);
    EXPECT_EQ(run.Lines[run.Lines.size() - 2], "Couldn't open output file Demo.QDX");
    EXPECT_EQ(run.Lines.back(), "Another program, such as the launcher, has Demo.QDX open; close "
                                "it there, then build again.");
    EXPECT_EQ(game.Read(kPackage), old);
    EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Audio", "Data", kPackage, "Voice"}));
}

} // namespace
} // namespace e2e
