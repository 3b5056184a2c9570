// Olvex_qdx as Windows runs it from the desktop: a package or a game folder
// dropped on it comes as its one argument; a console shows names as their
// characters while redirected output keeps its bytes; and a console window
// of its own waits for a key before it closes.
#include "qdx/MiniPackage.h"
#include "qdx/e2e/QdxRun.h"
#include "support/Terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace qdxtest {
namespace {

const char* const kIni = "DATA\\CAMPAIGNDATA\\TIDE.INI";

// What a terminal's bytes show, without the control sequences by which the
// emulator's console draws (which it puts between its writes, in place of
// spaces too): the tests look for texts without spaces in it.
std::string Visible(const std::string& shown) {
    std::string text;
    for (size_t k = 0; k < shown.size(); ++k) {
        if (shown[k] == '\x1b' && k + 1 < shown.size() && shown[k + 1] == '[') {
            k += 2;
            while (k < shown.size() && (shown[k] < 0x40 || shown[k] > 0x7E)) {
                ++k;
            }
            continue;
        }
        text += shown[k];
    }
    return text;
}

// Where the text starts in the output; npos when it is not there.
size_t At(const RunResult& run, const std::string& text) {
    return run.Output.find(text);
}

TEST(Desktop, APackageAloneIsShownThenVerified) {
    Scratch s;
    const std::string package = MakePackage({{kIni, "x", ""}, {"MAPS\\TIDE\\A.QDM", "map", ""}});
    s.Write("Tide.QDX", package);
    s.Write("short.QDX", package.substr(0, 200));
    s.Write("text.QDX", "not a package at all");
    struct Case {
        const char* File;
        int Status;
        const char* Verdict; // verify's last line starts so; null: verify does not run
    };
    const Case cases[] = {
        {"Tide.QDX", 0, "OK: Tide.QDX: 2 files"},
        {"short.QDX", 1, "FAILED: short.QDX: "}, // info reads the header, verify finds the rest
        {"text.QDX", 3, nullptr},                // the same reason once, not twice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        RunResult run = s.Qdx({c.File});
        EXPECT_EQ(run.Status, c.Status) << run.Output << run.Error;
        if (c.Verdict == nullptr) {
            EXPECT_EQ(run.Output, "");
            EXPECT_EQ(run.Error.find("Olvex_qdx: "), 0u) << run.Error;
            EXPECT_EQ(run.Error.find('\n'), run.Error.size() - 1) << run.Error;
            continue;
        }
        EXPECT_EQ(run.Error, "");
        const size_t info = At(run, std::string("Package:         ") + c.File + "\n");
        ASSERT_NE(info, std::string::npos) << run.Output;
        ASSERT_FALSE(run.Lines.empty());
        EXPECT_EQ(run.Lines.back().rfind(c.Verdict, 0), 0u) << run.Output;
        EXPECT_LT(info, At(run, "\n\n")) << "info, an empty line, then verify";
    }
    // An absolute path, as Explorer gives it.
    RunResult absolute = s.Qdx({(s / "Tide.QDX").string()});
    EXPECT_EQ(absolute.Status, 0) << absolute.Output << absolute.Error;
}

TEST(Desktop, AGameFolderAloneChecksEachCampaign) {
    Scratch s;
    // Three settings files, one in folders of other letter case as a copy
    // from Windows may have them; one campaign whose name is too long to be
    // packed, and a file that is no settings file.
    s.Write("game/Data/CampaignData/Tide.ini", "[campaign]\r\n");
    s.Write("game/Maps/Tide/a.qdm", "map");
    s.Write("game/Data/CampaignData/A Name Longer Than Thirty Letters.ini", "[campaign]\r\n");
    s.Write("game/Data/CampaignData/readme.txt", "no campaign");
    s.Write("other/data/campaigndata/Reef.INI", "[campaign]\r\n");
    s.MakeFolder("empty/Data/CampaignData");

    RunResult game = s.Qdx({"game"});
    EXPECT_EQ(game.Status, 1) << game.Output << game.Error;
    EXPECT_EQ(game.Error, "");
    const size_t first = At(game, "Campaign: A Name Longer Than Thirty Letters\n");
    const size_t second = At(game, "Campaign: Tide\n");
    ASSERT_NE(first, std::string::npos) << game.Output;
    ASSERT_NE(second, std::string::npos) << game.Output;
    EXPECT_LT(first, second) << "the campaigns in the order of their names";
    EXPECT_NE(At(game, "OK: Tide can be packed"), std::string::npos) << game.Output;
    EXPECT_EQ(At(game, "readme"), std::string::npos) << game.Output;

    RunResult other = s.Qdx({"other/"});
    EXPECT_EQ(other.Status, 0) << other.Output << other.Error;
    EXPECT_NE(At(other, "Campaign: Reef\n"), std::string::npos) << other.Output;

    RunResult empty = s.Qdx({"empty"});
    EXPECT_EQ(empty.Status, 1) << empty.Output;
    EXPECT_NE(empty.Error.find("holds no campaign"), std::string::npos) << empty.Error;
}

TEST(Desktop, ACommandOrAMissingPathIsNoDroppedPath) {
    Scratch s;
    s.Write("info", MakePackage({{kIni, "x", ""}}));
    RunResult command = s.Qdx({"info"});
    EXPECT_EQ(command.Status, 2) << command.Output;
    EXPECT_NE(command.Error.find("PACKAGE is required"), std::string::npos) << command.Error;
    RunResult missing = s.Qdx({"Tide.QDX"});
    EXPECT_EQ(missing.Status, 2) << missing.Output;
    EXPECT_NE(missing.Error.find("is not a command"), std::string::npos) << missing.Error;
}

// A name in code page 1252 ("CAF\xE9"): a terminal (under the emulator, its
// console) shows the letter, while a pipe gets the host's bytes: UTF-8 on
// Linux, the code page's byte on Windows.
TEST(Desktop, AConsoleShowsCharactersAndRedirectedOutputKeepsItsBytes) {
    Scratch s;
    s.Write("p.QDX", MakePackage({{kIni, "x", ""}, {"MAPS\\CAF\xC9.QDM", "map", ""}}));
    s.MakeFolder("game");
    const std::string name = UnderEmulator() ? "MAPS\\CAF\xC9.QDM" : "MAPS\\CAF\xC3\x89.QDM";

    RunResult piped = s.Qdx({"list", "p.QDX"});
    EXPECT_EQ(piped.Status, 0) << piped.Error;
    EXPECT_NE(piped.Raw.find("  " + name + (UnderEmulator() ? "\r\n" : "\n")), std::string::npos)
        << piped.Raw;

    testsupport::RunOptions options;
    options.Errors = testsupport::RunOptions::ErrorOutput::SharedTerminal;
    std::vector<std::string> argv = {QdxExe(), "list", "p.QDX"};
    if (UnderEmulator()) {
        argv.insert(argv.begin(), std::getenv("OLVEX_RUNNER"));
    }
    RunResult shown = testsupport::RunProgram(argv, s.Path(), options);
    EXPECT_EQ(shown.Status, 0) << shown.Output;
    EXPECT_NE(Visible(shown.Output).find("\\CAF\xC3\x89.QDM"), std::string::npos) << shown.Raw;

    // Standard error's line after standard output's, as written: the check
    // is told, then its page cannot be written.
    s.Write("game/Data/CampaignData/Tide.ini", "[campaign]\r\n");
    argv.resize(argv.size() - 2);
    for (const char* arg : {"check", "game", "Tide", "--html", "nowhere/page.html"}) {
        argv.emplace_back(arg);
    }
    RunResult both = testsupport::RunProgram(argv, s.Path(), options);
    EXPECT_EQ(both.Status, 5) << both.Output;
    const std::string visible = Visible(both.Output);
    const size_t verdict = visible.find("packed");
    ASSERT_NE(verdict, std::string::npos) << both.Raw;
    const size_t error = visible.find("nowhere/page.html");
    ASSERT_NE(error, std::string::npos) << both.Raw;
    EXPECT_LT(verdict, error) << both.Raw;
}

// A console window of the program's own closes with it, so the program waits
// for a key first. Under the emulator a run on a terminal is such a window
// (the only process of its console); one from the emulator's command prompt
// shares the console with the prompt. Linux never waits: a terminal stays.
TEST(Desktop, AConsoleWindowOfItsOwnWaitsForAKey) {
    Scratch s;
    s.Write("p.QDX", MakePackage({{kIni, "x", ""}}));
    // "Press Enter to close this window."
    const std::string prompt = "window.";
    const char* runner = std::getenv("OLVEX_RUNNER");
    const std::string program =
        (UnderEmulator() ? std::string(runner) + " " : std::string()) + "'" + QdxExe() + "'";
    const std::string command = "cd '" + s.Path().string() + "' && ";

    testsupport::Terminal alone(command + program + " p.QDX; echo \"STATUS=$?\"");
    if (!UnderEmulator()) {
        ASSERT_TRUE(alone.WaitFor("STATUS=0", 20000)) << alone.Seen;
        EXPECT_EQ(alone.Seen.find(prompt), std::string::npos) << alone.Seen;
        return;
    }
    ASSERT_TRUE(alone.WaitFor(prompt, 30000)) << alone.Seen;
    EXPECT_NE(Visible(alone.Seen).find("p.QDX:"), std::string::npos) << alone.Seen;
    EXPECT_EQ(alone.ExitStatus(1000), -1) << "ended without a key: " << alone.Seen;
    ASSERT_TRUE(alone.Type("\r"));
    ASSERT_TRUE(alone.WaitFor("STATUS=0", 20000)) << alone.Seen;

    // The emulator's command prompt takes the program by its Windows path,
    // on the drive that holds the root.
    std::string windowsPath = "Z:" + QdxExe();
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    testsupport::Terminal prompted(command + runner + " cmd /c '" + windowsPath +
                                   "' p.QDX; echo \"STATUS=$?\"");
    ASSERT_TRUE(prompted.WaitFor("STATUS=0", 30000)) << prompted.Seen;
    EXPECT_EQ(prompted.Seen.find(prompt), std::string::npos) << prompted.Seen;
}

} // namespace
} // namespace qdxtest
