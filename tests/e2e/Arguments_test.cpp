// The argument checks of the real executable: every status with its exact
// lines, the usage text on every run, and nothing written on an error.
#include "e2e/GameFolder.h"
#include "support/ExitStatus.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

using testsupport::ExitCode;

// Shared by all version failures, from 57 to 60, so only the status tells them apart.
const char* const kVersionMessage =
    "The second command line parameter must be a version number of the form #.#(.#)(.#), eg. "
    "1.2.0.4, the 3rd and 4th digits are optional.";

// One rejected command line with the status and the exact lines it must produce.
struct ArgumentCase {
    const char* Label;
    std::vector<std::string> Args;
    int Status;
    std::vector<std::string> Lines; // after the usage text
};

// The cases also fix the order of the checks. The code comes before the version, so "H" with "x"
// gives 56, and the version's length comes before its characters, so twelve letters give 57 and
// not 58. In "1..a" the double dot is reported, not the letter after it.
std::vector<ArgumentCase> Cases() {
    const std::vector<std::string> count = {"Incorrect number of parameters, check syntax",
                                            "Press Enter to continue."};
    const std::vector<std::string> code = {
        "The first command line parameter must be a two-character identifier."};
    const std::vector<std::string> version = {kVersionMessage};
    // An overlong name ends with 57, as an overlong version does, so these lines are what
    // separates the two.
    const std::vector<std::string> name = {
        "The requested campaign name length exceeds the maximum of 30 characters."};
    // The words of a name are joined by single spaces before they are measured: three words of 10
    // characters make 32, over the limit of 30.
    return {
        {"no arguments", {}, 55, count},
        {"two arguments", {"HR", "1.2"}, 55, count},
        {"one-character code", {"H", "1.2", "X"}, 56, code},
        {"three-character code", {"HRX", "1.2", "X"}, 56, code},
        {"bad code before bad version", {"H", "x", "X"}, 56, code},
        {"twelve-character version", {"HR", "123456789.12", "X"}, 57, version},
        {"twelve letters", {"HR", "abcdefghijkl", "X"}, 57, version},
        {"letter in version", {"HR", "1.2a", "X"}, 58, version},
        {"letter first", {"HR", "a.1", "X"}, 58, version},
        {"minus sign", {"HR", "1.-2", "X"}, 58, version},
        {"empty version", {"HR", "", "X"}, 59, version},
        {"no dot", {"HR", "1", "X"}, 59, version},
        {"four dots", {"HR", "1.2.3.4.5", "X"}, 59, version},
        {"double dot", {"HR", "1..2", "X"}, 60, version},
        {"leading dot", {"HR", ".1", "X"}, 60, version},
        {"double dot before letter", {"HR", "1..a", "X"}, 60, version},
        {"31-character name", {"HR", "1.2", std::string(31, 'n')}, 57, name},
        {"three 10-character words",
         {"HR", "1.2", "aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc"},
         57,
         name},
    };
}

TEST(Arguments, EachFailureHasItsStatusAndLinesAndWritesNothing) {
    for (const ArgumentCase& c : Cases()) {
        SCOPED_TRACE(c.Label);
        // A fresh folder for each case, so anything found in it afterwards was written by that
        // run.
        GameFolder game;
        RunResult run = game.Run(c.Args);
        EXPECT_EQ(run.Status, ExitCode(c.Status));
        EXPECT_EQ(AfterUsage(run), c.Lines);
        EXPECT_TRUE(game.Entries().empty());
    }
}

// The checks that pass: the echo shows what the builder receives. The game
// folder is empty, so the build itself stops at the missing settings file.
TEST(Arguments, AcceptedArgumentsAreEchoed) {
    struct Case {
        std::vector<std::string> Args;
        std::string Name;
        std::string Code;
        std::string Version;
    };
    // These lie just inside the limits: a version of 11 characters, a name of 30, and an empty
    // name. A dot at the end passes although one at the start does not. An empty argument still
    // counts as a word, so "a", "" and "b" give "a  b" with two spaces.
    const Case cases[] = {
        {{"HR", "1.2.0.4", "Harbor", "Revolt"}, "Harbor Revolt", "HR", "1.2.0.4"},
        {{"9!", "2.10.3", "X"}, "X", "9!", "2.10.3"},
        {{"HR", "1.", "two  spaces"}, "two  spaces", "HR", "1."},
        {{"HR", "1.2.", ""}, "", "HR", "1.2."},
        {{"HR", "123456789.1", std::string(30, 'n')}, std::string(30, 'n'), "HR", "123456789.1"},
        {{"HR", "1.2", "a", "", "b"}, "a  b", "HR", "1.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GameFolder game;
        RunResult run = game.Run(c.Args);
        std::vector<std::string> rest = AfterUsage(run);
        // Stops this test before the indexing below could read past the end of a shorter output.
        ASSERT_GE(rest.size(), 5u);
        EXPECT_EQ(rest[0], "Campaign Name is: " + c.Name);
        EXPECT_EQ(rest[1], "Two-character identifier is: " + c.Code);
        EXPECT_EQ(rest[2], "Version number is: " + c.Version);
        EXPECT_EQ(rest[3], " ");
        EXPECT_EQ(rest[4], "Building campaign file");
        // The argument failures end with 55 to 60, so this status shows that the run got past
        // them.
        EXPECT_EQ(run.Status, ExitCode(677));
    }
}

} // namespace
} // namespace e2e
