// Where the tool's standard output goes does not change what a build does: to
// a file, to a pipe read to its end, to a pipe whose reader goes away after
// two lines, or closed, a build that succeeds and one that fails part-way end
// with the same status, leave the same files, and (on success) the same
// package. Where the lines can arrive (a file, a pipe), every line printed
// before the end arrives, in order and whole, the failure's own line too.
#include "e2e/GameFolder.h"
#include "e2e/PackageCheck.h"
#include "support/ExitStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace e2e {
namespace {

using testsupport::RunningProgram;

const char* const kPackage = "Harbor Revolt.QDX";
const std::vector<std::string> kArgs = {"HR", "1.2", "Harbor", "Revolt"};
const std::vector<std::string> kEcho = {"Campaign Name is: Harbor Revolt",
                                        "Two-character identifier is: HR", "Version number is: 1.2",
                                        " ", "Building campaign file"};

struct Listed {
    std::string Name;
    size_t Length;
};

// The "Adding" lines of a campaign, in the order in which the build stages
// its files.
std::vector<std::string> AddingLines(std::vector<Listed> files) {
    std::stable_sort(files.begin(), files.end(), [](const Listed& a, const Listed& b) {
        return NameHashOf(a.Name) < NameHashOf(b.Name);
    });
    std::vector<std::string> lines;
    for (const Listed& file : files) {
        lines.push_back("Adding '" + file.Name + "' length: " + std::to_string(file.Length));
    }
    return lines;
}

// 2000 small files: their lines come to about 200 KB, more than an output
// buffer or a pipe holds, so much of the output is written while the build
// runs and much is still pending when it ends.
struct Campaign2000 {
    GameFolder Game;
    Campaign Model;
    std::vector<Listed> Files;
    // The names' hashes, all distinct: among equal hashes the order of the
    // files is the folder search's, which the expected lines do not know.
    std::set<uint32_t> Hashes;

    Campaign2000() {
        Game.Write("Data/CampaignData/Harbor Revolt.ini", "[campaign]");
        Hashes.insert(NameHashOf("DATA\\CAMPAIGNDATA\\HARBOR REVOLT.INI"));
        for (int n = 0, written = 0; written < 2000; ++n) {
            const std::string name = "A LINE OF THE STORY, NUMBER " + std::to_string(n) + ".DAT";
            if (Hashes.insert(NameHashOf("VOICE\\HARBOR REVOLT\\" + name)).second) {
                Game.Write("Voice/Harbor Revolt/" + name, std::to_string(n));
                ++written;
            }
        }
        Model = CampaignFromFolder(Game.Path(), "Harbor Revolt", "HR", 1020000);
        for (const PackedFile& file : Model.Files) {
            Files.push_back({file.Name, file.Bytes.size()});
        }
    }
};

enum class Sink { File, Pipe, ClosedPipe, Closed };

struct SinkCase {
    Sink Kind;
    const char* Label;
};

const SinkCase kSinks[] = {
    {Sink::File, "a file"},
    {Sink::Pipe, "a pipe read to its end"},
    {Sink::ClosedPipe, "a pipe whose reader goes away"},
    {Sink::Closed, "closed"},
};

// Runs the tool in the game folder with its output going to the sink; the
// lines that arrived, where they can.
testsupport::RunResult RunInto(const GameFolder& game, Sink sink, bool* stoppedBySignal) {
    testsupport::TempFolder aside(testsupport::TempFolder::Current::Keep);
    const fs::path outputFile = aside.Path() / "output.txt";
    const RunningProgram::Output output = sink == Sink::File     ? RunningProgram::Output::File
                                          : sink == Sink::Closed ? RunningProgram::Output::Closed
                                                                 : RunningProgram::Output::Pipe;
    RunningProgram tool(ToolCommand(kArgs), game.Path(), output, outputFile);
    EXPECT_TRUE(tool.Started());
    if (sink == Sink::ClosedPipe) {
        EXPECT_TRUE(tool.ReadLines(2, 60000));
        tool.CloseOutput();
    }
    testsupport::RunResult run = tool.Finish(120000);
    *stoppedBySignal = tool.EndingSignal() != 0;
    if (sink == Sink::File) {
        std::string bytes = aside.Read("output.txt");
        bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
        run.Output = bytes;
        run.Lines.clear();
        std::istringstream lines(bytes);
        for (std::string line; std::getline(lines, line);) {
            run.Lines.push_back(line);
        }
    }
    return run;
}

// The lines after the usage text, which every run prints first.
void ExpectLines(const testsupport::RunResult& run, const std::vector<std::string>& expected) {
    EXPECT_FALSE(run.Output.empty() || run.Output.back() != '\n')
        << "the output does not end with a whole line";
    std::vector<std::string> rest = AfterUsage(run);
    // Compared in a form that shows the first difference, not 2000 lines.
    size_t same = 0;
    while (same < rest.size() && same < expected.size() && rest[same] == expected[same]) {
        ++same;
    }
    EXPECT_EQ(same, expected.size()) << "lines after the usage text: " << rest.size()
                                     << ", expected " << expected.size() << "; first difference:\n"
                                     << (same < rest.size() ? rest[same] : "(missing)") << "\n"
                                     << (same < expected.size() ? expected[same] : "(extra)");
    EXPECT_EQ(rest.size(), expected.size());
}

TEST(StandardOutput, BuildThatSucceeds) {
    Campaign2000 campaign;
    std::vector<std::string> expected = kEcho;
    for (const std::string& line : AddingLines(campaign.Files)) {
        expected.push_back(line);
    }
    const std::string length = std::to_string(ExpectedPackage(campaign.Model).size());
    for (const std::string& line :
         {std::string(" "), std::string("Writing campaign file 'Harbor Revolt.QDX'..."),
          "Length of campaign file 'Harbor Revolt.QDX' = " + length + ".", std::string(" "),
          std::string("Olvex_campaign completed successfully.")}) {
        expected.push_back(line);
    }
    for (const SinkCase& sink : kSinks) {
        SCOPED_TRACE(std::string("standard output ") + sink.Label);
        bool signalled = false;
        testsupport::RunResult run = RunInto(campaign.Game, sink.Kind, &signalled);
        EXPECT_FALSE(signalled);
        EXPECT_EQ(run.Status, 0);
        if (sink.Kind == Sink::File || sink.Kind == Sink::Pipe) {
            ExpectLines(run, expected);
        }
        EXPECT_EQ(campaign.Game.Entries(), (std::vector<std::string>{"Data", kPackage, "Voice"}));
        if (campaign.Game.Exists(kPackage)) {
            EXPECT_EQ(CheckPackage(campaign.Game.Read(kPackage), campaign.Model),
                      std::vector<std::string>{});
            fs::remove(campaign.Game.Path() / kPackage);
        }
    }
}

// A file among the 2000 yields fewer bytes than its length while it is
// staged, after more than half of the others: the build ends with "Error
// reading <file>." and 21, and leaves only the game's files.
TEST(StandardOutput, BuildThatFailsPartWay) {
    const std::string source = ShortReadSource();
    if (source.empty()) {
        GTEST_SKIP() << "no file here reads shorter than its length";
    }
    Campaign2000 campaign;
    // A name that the build stages after most of the others.
    std::string shortName;
    std::vector<std::string> adding;
    for (int n = 0; shortName.empty(); ++n) {
        const std::string candidate = "SHORT READ " + std::to_string(n) + ".DAT";
        const std::string stored = "VOICE\\HARBOR REVOLT\\" + candidate;
        if (campaign.Hashes.count(NameHashOf(stored)) != 0) {
            continue;
        }
        std::vector<Listed> files = campaign.Files;
        files.push_back({stored, static_cast<size_t>(fs::file_size(source))});
        adding = AddingLines(files);
        const std::string line = "Adding '" + stored + "' length: ";
        auto at = std::find_if(adding.begin(), adding.end(),
                               [&](const std::string& l) { return l.rfind(line, 0) == 0; });
        if (at - adding.begin() > 1200) {
            shortName = stored;
            fs::create_symlink(source, campaign.Game.Path() / "Voice/Harbor Revolt" / candidate);
            adding.erase(at + 1, adding.end());
        }
    }
    std::vector<std::string> expected = kEcho;
    expected.insert(expected.end(), adding.begin(), adding.end());
    expected.push_back("Error reading " + shortName + ".");

    for (const SinkCase& sink : kSinks) {
        SCOPED_TRACE(std::string("standard output ") + sink.Label);
        bool signalled = false;
        testsupport::RunResult run = RunInto(campaign.Game, sink.Kind, &signalled);
        EXPECT_FALSE(signalled);
        EXPECT_EQ(run.Status, testsupport::ExitCode(21));
        if (sink.Kind == Sink::File || sink.Kind == Sink::Pipe) {
            ExpectLines(run, expected);
        }
        EXPECT_EQ(campaign.Game.Entries(), (std::vector<std::string>{"Data", "Voice"}));
    }
}

// A name outside ASCII ("THèME", "TH\xE8ME" in code page 1252): a terminal
// (under the emulator, its console) shows its characters, while a pipe gets
// the bytes of the host's text: UTF-8 on Linux, the code page's on Windows.
TEST(StandardOutput, AConsoleShowsNamesAsCharacters) {
    GameFolder game;
    game.Write("Data/CampaignData/Tide.ini", "[campaign]");
    game.Write("Maps/Tide/Th\xC3\xA8me.qdm", "map");
    const std::vector<std::string> args = {"Zq", "1.0", "Tide"};
    RunResult piped = game.Run(args);
    EXPECT_EQ(piped.Status, 0) << piped.Output;
    const std::string line =
        UnderEmulator() ? "\\TH\xE8ME.QDM' length: 3\r\n" : "\\TH\xC3\xA8ME.QDM' length: 3\n";
    EXPECT_NE(piped.Raw.find(line), std::string::npos) << piped.Raw;

    std::filesystem::remove(game.Path() / "Tide.QDX");
    testsupport::RunOptions options;
    options.Errors = testsupport::RunOptions::ErrorOutput::SharedTerminal;
    RunResult shown = testsupport::RunProgram(ToolCommand(args), game.Path(), options);
    EXPECT_EQ(shown.Status, 0) << shown.Output;
    EXPECT_NE(shown.Output.find("\\TH\xC3\xA8ME.QDM"), std::string::npos) << shown.Raw;
}

} // namespace
} // namespace e2e
