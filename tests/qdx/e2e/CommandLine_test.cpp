// The command line of Olvex_qdx: paths that start with '/', mistyped
// commands, options that need another argument, and the names that select
// files in list, extract and cat.
#include "qdx/MiniPackage.h"
#include "qdx/e2e/QdxRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace qdxtest {
namespace {

// Each test builds a small package with MakePackage in a Scratch folder, runs the program on it
// through Scratch::Qdx, and judges the run by its exit status or by text in its output. The cases
// run in loops, where SCOPED_TRACE tells which one failed. Status 2 stands for a wrong command
// line, status 1 for names that do not select what the command needs. Named turns the lines of
// list and extract back into file names, so that both are held to one expected set.
const char* const kIni = "DATA\\CAMPAIGNDATA\\TIDE.INI";

TEST(CommandLine, AnArgumentThatStartsWithASlashIsAPath) {
    Scratch s;
    s.Write("p.QDX", MakePackage({{kIni, "x", ""}}));
    // On Linux an absolute path begins with '/', which Windows programs often take for the start
    // of an option.
    const std::string absolute = fs::absolute(s / "p.QDX").string();
    for (const char* command : {"info", "list", "verify"}) {
        SCOPED_TRACE(command);
        RunResult run = s.Qdx({command, absolute});
        EXPECT_EQ(run.Status, 0) << run.Output << run.Error;
    }
}

TEST(CommandLine, UsageErrorsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> Args;
        std::string Error; // a part of standard error
    };
    // The typos leave out a letter (lst, verfy, extact) or swap two (inof); the last row is a real
    // command whose option lacks the folder it needs.
    const Case cases[] = {
        {{"lst", "p.QDX"}, "'lst' is not a command; the closest is 'list'"},
        {{"verfy", "p.QDX"}, "the closest is 'verify'"},
        {{"extact", "p.QDX", "out"}, "the closest is 'extract'"},
        {{"inof", "p.QDX"}, "the closest is 'info'"},
        // Far from every command: the list, never a guess.
        {{"x", "p.QDX"}, "'x' is not a command; the commands are info, list, verify"},
        {{"help"}, "'help' is not a command; the commands are"},
        {{"verify", "p.QDX", "--campaign", "Tide"}, "--campaign requires GAME_FOLDER"},
    };
    Scratch s;
    // The package is there and readable, so status 2 can only come from the arguments.
    s.Write("p.QDX", MakePackage({{kIni, "x", ""}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[0]);
        RunResult run = s.Qdx(c.Args);
        EXPECT_EQ(run.Status, 2) << run.Error;
        EXPECT_NE(run.Error.find(c.Error), std::string::npos) << run.Error;
    }
}

// Paths and names given on the command line reach the terminal as names in
// packages do: their control characters shown as \xNN, never as they are.
TEST(CommandLine, PathsAreShownEscaped) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "a Windows folder cannot hold such names";
    }
    // A terminal would turn its text red on these bytes. The hex escape ends at '[', which is no
    // hex digit.
    const std::string escape = "\x1B[31m";
    Scratch s;
    s.Write("p" + escape + ".QDX", MakePackage({{kIni, "x", ""}}));
    const std::string package = "p" + escape + ".QDX";
    // Only the ESC byte is spelled out, as four characters; the printable [31m after it stays.
    const std::string shown = "p\\x1B[31m.QDX";
    struct Case {
        std::vector<std::string> Args;
        std::string Shown; // on standard output or standard error
    };
    const Case cases[] = {
        {{"info", package}, "Package:         " + shown},
        {{"verify", package}, "OK: " + shown},
        {{"verify", package, "game" + escape}, "the game folder game\\x1B[31m cannot be read"},
        {{"list", package, "X" + escape}, "not in the package: X\\x1B[31m"},
        {{"extract", package, "out" + escape}, "extracted to out\\x1B[31m"},
        {{"cat", package, "X" + escape}, "X\\x1B[31m is not in " + shown},
        {{"info", "no" + escape}, "no\\x1B[31m cannot be opened"},
        {{"check", "game" + escape, "Tide"}, "the game folder game\\x1B[31m cannot be read"},
        {{"inf" + escape, package}, "'inf\\x1B[31m' is not a command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shown);
        const RunResult run = s.Qdx(c.Args);
        // Some rows succeed and others fail, so the text is sought in both streams together, and
        // neither may hold a raw ESC byte.
        const std::string both = run.Output + run.Error;
        EXPECT_NE(both.find(c.Shown), std::string::npos) << both;
        EXPECT_EQ(both.find('\x1B'), std::string::npos) << both;
    }
}

// The names of the files that a run listed or extracted.
std::set<std::string> Named(const RunResult& run, const std::string& prefix) {
    std::set<std::string> names;
    for (const std::string& line : run.Lines) {
        // An empty prefix means the output of list, where a file's row has "  0x" at column 13.
        // The size is tested first because compare throws when its position lies past the end of a
        // short line.
        if (prefix.empty() && line.size() > 45 && line.compare(13, 4, "  0x") == 0) {
            names.insert(line.substr(45)); // list: the name column
        } else if (!prefix.empty() && line.rfind(prefix, 0) == 0) {
            // In "extracted: DATA\SMALL.INI (5 bytes)" the prefix takes 11 characters and " (" is
            // found at 25, which leaves the 14 characters of the name.
            names.insert(line.substr(prefix.size(), line.find(" (") - prefix.size()));
        }
    }
    return names;
}

TEST(CommandLine, NamesSelectFoldersAndMatchWildcards) {
    Scratch s;
    // AUDIO\T and AUDIO\TT begin alike, so selecting the folder AUDIO\T must not take in C.WAV.
    s.Write("p.QDX", MakePackage({{kIni, "x", ""},
                                  {"AUDIO\\T\\A.WAV", "a", ""},
                                  {"AUDIO\\T\\B.WAV", "b", ""},
                                  {"AUDIO\\TT\\C.WAV", "c", ""},
                                  {"AUDIO\\U\\D.INI", "d", ""},
                                  {"MAPS\\M.QDM", "m", ""}}));
    struct Case {
        std::vector<std::string> Given;
        std::set<std::string> Selected;
    };
    // Letter case, the kind of slash and a slash at the end make no difference. '?' stands for
    // exactly one character, so T? matches TT but not T, and '*' stays within one folder, so *.QDM
    // misses MAPS\M.QDM. Several names select the union.
    const Case cases[] = {
        {{"AUDIO\\T"}, {"AUDIO\\T\\A.WAV", "AUDIO\\T\\B.WAV"}},
        {{"audio/t/"}, {"AUDIO\\T\\A.WAV", "AUDIO\\T\\B.WAV"}},
        {{"AUDIO\\*\\*.WAV"}, {"AUDIO\\T\\A.WAV", "AUDIO\\T\\B.WAV", "AUDIO\\TT\\C.WAV"}},
        {{"AUDIO\\T?\\?.WAV"}, {"AUDIO\\TT\\C.WAV"}},
        {{"*.QDM"}, {}},
        {{"MAPS", "AUDIO\\U\\*"}, {"MAPS\\M.QDM", "AUDIO\\U\\D.INI"}},
        {{"AUDIO\\T\\A.WAV"}, {"AUDIO\\T\\A.WAV"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Given[0]);
        const int status = c.Selected.empty() ? 1 : 0;
        std::vector<std::string> list = {"list", "p.QDX"};
        list.insert(list.end(), c.Given.begin(), c.Given.end());
        RunResult listed = s.Qdx(list);
        EXPECT_EQ(listed.Status, status) << listed.Output;
        EXPECT_EQ(Named(listed, ""), c.Selected) << listed.Output;

        // A.WAV is selected by several cases, so each extraction must start without the files of
        // the one before. In the first round there is no folder yet, which remove_all accepts.
        fs::remove_all(s / "out");
        std::vector<std::string> extract = {"extract", "p.QDX", "out"};
        extract.insert(extract.end(), c.Given.begin(), c.Given.end());
        RunResult extracted = s.Qdx(extract);
        EXPECT_EQ(extracted.Status, status) << extracted.Output;
        EXPECT_EQ(Named(extracted, "extracted: "), c.Selected) << extracted.Output;

        // cat takes one name, which must select exactly one file.
        RunResult cat = s.Qdx({"cat", "p.QDX", c.Given[0]});
        // Every file in this package holds one byte, hence the size of 1. The row with two names
        // is not judged here, since cat was given only its first.
        if (c.Selected.size() == 1 && c.Given.size() == 1) {
            EXPECT_EQ(cat.Status, 0) << cat.Error;
            EXPECT_EQ(cat.Raw.size(), 1u);
        } else if (c.Given.size() == 1) {
            EXPECT_EQ(cat.Status, 1) << cat.Error;
            // When a name selects several files, the error must list each of them; for *.QDM the
            // set is empty and only the status counts.
            for (const std::string& name : c.Selected) {
                EXPECT_NE(cat.Error.find(name), std::string::npos) << cat.Error;
            }
        }
    }
}

} // namespace
} // namespace qdxtest
