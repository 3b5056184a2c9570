// What every command does with a package that is no regular file or no
// package at all, and with a standard output that cannot be written.
#include "qdx/MiniPackage.h"
#include "qdx/e2e/QdxRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace qdxtest {
namespace {

const char* const kIni = "DATA\\CAMPAIGNDATA\\TIDE.INI";

// Each command on one package.
std::vector<std::vector<std::string>> EveryCommand(const std::string& package) {
    return {
        {"info", package},           {"list", package},      {"verify", package},
        {"extract", package, "out"}, {"cat", package, kIni}, {"diff", package, package},
    };
}

TEST(Inputs, WhatIsNoPackageIsRefusedByEveryCommand) {
    struct Case {
        const char* What;
        void (*Make)(const Scratch& s);
        std::string Error; // a part of the error line
    };
    const Case cases[] = {
        {"a named pipe",
         [](const Scratch& s) { ASSERT_EQ(::mkfifo((s / "p.QDX").c_str(), 0600), 0); },
         "p.QDX cannot be opened: it is not a regular file"},
        {"a folder", [](const Scratch& s) { std::filesystem::create_directory(s / "p.QDX"); },
         "p.QDX cannot be opened"},
        {"8 KiB of zeros", [](const Scratch& s) { s.Write("p.QDX", std::string(8192, '\0')); },
         "p.QDX is not a campaign package"},
        {"a header's worth of other bytes",
         [](const Scratch& s) { s.Write("p.QDX", Noise(116, 3)); },
         "p.QDX is not a campaign package"},
        {"a package with another magic",
         [](const Scratch& s) {
             std::string p = MakePackage({{kIni, "x", ""}});
             PutLE(p, 8, 0x12345678);
             s.Write("p.QDX", p);
         },
         "p.QDX is not a campaign package: its magic is 0x12345678"},
        {"a missing file", [](const Scratch&) {}, "p.QDX cannot be opened: No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (UnderEmulator() && std::string(c.What) == "a named pipe") {
            continue; // a pipe of Windows is no file in a folder
        }
        Scratch s;
        c.Make(s);
        for (const std::vector<std::string>& command : EveryCommand("p.QDX")) {
            SCOPED_TRACE(command[0]);
            RunResult run = s.Qdx(command);
            EXPECT_EQ(run.Status, 3) << run.Output << run.Error;
            EXPECT_NE(run.Error.find(c.Error), std::string::npos) << run.Error;
        }
    }
    // A package that is one but is damaged inside stays verify's problem.
    Scratch s;
    std::string p = MakePackage({{kIni, "x", ""}});
    PutLE(p, 88, 5);
    s.Write("p.QDX", p);
    EXPECT_EQ(s.Qdx({"verify", "p.QDX"}).Status, 1);
}

// Runs Olvex_qdx through the shell with its standard output redirected.
RunResult WithOutput(const Scratch& s, const std::string& redirect,
                     const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"sh", "-c", "\"$@\" " + redirect, "sh"};
    if (UnderEmulator()) {
        argv.push_back(std::getenv("OLVEX_RUNNER"));
    }
    argv.push_back(QdxExe());
    argv.insert(argv.end(), args.begin(), args.end());
    return RunIn(s.Path(), argv);
}

TEST(Inputs, OutputThatCannotBeWrittenEndsWithFive) {
    Scratch s;
    s.Write("p.QDX", MakePackage({{kIni, "x", ""}, {"MAPS\\A.QDM", Noise(5000, 1), ""}}));
    for (const char* redirect : {"> /dev/full", ">&-"}) {
        SCOPED_TRACE(redirect);
        if (UnderEmulator() && std::string(redirect) == ">&-") {
            continue; // Wine gives a closed stream a console of its own
        }
        for (std::vector<std::string> command : EveryCommand("p.QDX")) {
            SCOPED_TRACE(command[0]);
            if (command[0] == "extract") {
                command.push_back("--force");
            }
            RunResult run = WithOutput(s, redirect, command);
            EXPECT_EQ(run.Status, 5) << run.Error;
            EXPECT_NE(run.Error.find("the standard output cannot be written"), std::string::npos)
                << run.Error;
        }
        RunResult help = WithOutput(s, redirect, {"--help"});
        EXPECT_EQ(help.Status, 5) << help.Error;
    }
}

} // namespace
} // namespace qdxtest
