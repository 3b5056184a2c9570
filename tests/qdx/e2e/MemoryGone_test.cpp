// Olvex_qdx built with the fault switch (platform/FaultSwitch.h), failing
// its operations one at a time:
// - memory running out for good at each operation in turn: every command
//   line, from its parsing to the command's last line, ends with a
//   documented status and the line that tells it, never with a signal; when
//   memory runs out at an allocation, the status is the clean run's or 6,
//   never another failure or problems found; extract and verify with one
//   worker and with several. Only the start-up before main, the same for
//   every command line, is out of reach;
// - each read of the package failing alone: the command ends with 3;
// - each operation of a page's writing failing alone: the page is whole, or
//   the one that was there before;
// - memory running out where a code page's converter is set up: 6 (20 for
//   the packer), never an unknown code page or false problems; memory short
//   for that moment only changes nothing.
//
// OLVEX_QDX_EXE, OLVEX_EXE (and OLVEX_RUNNER) name the tools as for the
// other end-to-end tests, by default those of this tree, which must be fault
// builds. OLVEX_WALK_STRIDE=k walks every k-th operation only.
#include "qdx/MiniPackage.h"
#include "qdx/e2e/QdxRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace qdxtest {
namespace {

constexpr int kNoMemory = 6;
constexpr int kUnreadable = 3;

// One command line: the tool (the companion unless packer), the folder it
// runs in below the scratch folder ("" for the scratch folder itself), its
// arguments and its environment.
struct CommandLine {
    std::vector<std::string> Args;
    std::vector<std::string> Environment = {};
    bool Packer = false;
    std::string Folder = "";
};

// Whether the command runs workers beside its own thread: the operations of
// its threads then interleave differently from run to run, so that the n-th
// operation of one run need not be the n-th of the clean run.
bool Threaded(const CommandLine& line) {
    if (line.Packer) {
        return false;
    }
    bool workers = false; // extract and verify (a package given alone runs verify)
    for (size_t k = 0; k < line.Args.size(); ++k) {
        const std::string& arg = line.Args[k];
        if (arg == "--jobs" && k + 1 < line.Args.size()) {
            return line.Args[k + 1] != "1";
        }
        workers = workers || arg == "verify" || arg == "extract" ||
                  (line.Args.size() == 1 && arg.size() > 4 &&
                   arg.compare(arg.size() - 4, 4, ".QDX") == 0);
    }
    return workers; // by default, as many as there are processors
}

std::string Shown(const CommandLine& line) {
    std::string shown = line.Packer ? "Olvex_campaign" : "Olvex_qdx";
    for (const std::string& arg : line.Args) {
        shown += " " + arg;
    }
    for (const std::string& setting : line.Environment) {
        shown = setting + " " + shown;
    }
    return shown;
}

// What the fault switch's log tells of a run: the operations that it made
// and, for a clean run, the kind of each (FaultSwitch.cpp); the operation
// that failed and what it named.
struct FaultLog {
    uint64_t Operations = 0;
    std::string Kinds;
    std::string FailedKind;
    std::string FailedWhat;
};

FaultLog ReadLog(const std::filesystem::path& path) {
    FaultLog log;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "operations") {
            words >> log.Operations;
        } else if (word == "kinds") {
            words >> log.Kinds;
        } else if (word == "fault") {
            uint64_t n = 0;
            words >> n >> log.FailedKind >> log.FailedWhat;
        }
    }
    return log;
}

// How the n-th operation fails: as its call fails (Alone); for lack of
// memory when it allocates, memory there again from the next on (Short); or
// with every allocation from there on (Gone).
enum class Memory { Alone, Short, Gone };

// A run of the command line, the n-th operation failing (none for 0).
struct Outcome {
    RunResult Run;
    FaultLog Log;
};
Outcome RunWith(const Scratch& s, const CommandLine& line, uint64_t n, Memory memory) {
    const std::filesystem::path log = s / "fault.log";
    std::filesystem::remove(log);
    std::vector<std::string> environment = line.Environment;
    environment.push_back("OLVEX_FAULT_LOG=" + log.string());
    if (n > 0) {
        environment.push_back("OLVEX_FAULT_AT=" + std::to_string(n));
    }
    if (memory == Memory::Gone) {
        environment.push_back("OLVEX_FAULT_MEMORY_GONE=1");
    } else if (memory == Memory::Short) {
        environment.push_back("OLVEX_FAULT_MEMORY_SHORT=1");
    }
    // Each build starts without the package that the one before may have
    // left, so that its operations are counted alike.
    if (line.Packer) {
        std::filesystem::remove(s / line.Folder / (line.Args.back() + ".QDX"));
    }
    std::vector<std::string> argv = {line.Packer ? CampaignExe() : QdxExe()};
    argv.insert(argv.end(), line.Args.begin(), line.Args.end());
    RunResult run = RunIn(s / line.Folder, argv, environment);
    return Outcome{std::move(run), ReadLog(log)};
}

// Removes what a run before may have written, the extracted files and the
// page, so that each run of a walk makes the operations of the clean one.
void StartAfresh(const Scratch& s) {
    std::filesystem::remove_all(s / "out");
    std::filesystem::remove(s / "page.html");
}

uint64_t Stride() {
    const char* text = std::getenv("OLVEX_WALK_STRIDE");
    const long stride = text != nullptr ? std::atol(text) : 1;
    return stride > 0 ? static_cast<uint64_t>(stride) : 1;
}

// The error lines of a run, empty ones left out.
std::vector<std::string> ErrorLines(const RunResult& run) {
    std::vector<std::string> lines;
    std::istringstream in(run.Error);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// A package of the mini writer and the game folder that it was made from,
// twice: with ASCII names, and with a name in code page 1251 (a Cyrillic A).
void WritePackages(const Scratch& s) {
    s.Write("P.QDX", MakePackage({{"DATA\\CAMPAIGNDATA\\TIDE.INI", "x", ""},
                                  {"MAPS\\TIDE\\A.QDM", "map", ""}}));
    s.Write("game/Data/CampaignData/Tide.ini", "x");
    s.Write("game/Maps/Tide/A.qdm", "map");
    s.Write("C.QDX", MakePackage({{"DATA\\CAMPAIGNDATA\\TIDE.INI", "x", ""},
                                  {"MAPS\\TIDE\\\xC0.QDM", "map", ""}}));
    s.Write("cgame/Data/CampaignData/Tide.ini", "x");
    s.Write("cgame/Maps/Tide/\xD0\x90.qdm", "map");
}

const char* const kCyrillic = "OLVEX_CODEPAGE=1251";

TEST(MemoryGone, EveryCommandLineEndsWithAStatus) {
    Scratch s;
    WritePackages(s);
    const std::vector<CommandLine> commandLines = {
        {{"info", "P.QDX"}},
        {{"list", "--long", "P.QDX"}},
        {{"verify", "--jobs", "1", "P.QDX", "game"}},
        {{"verify", "--jobs", "3", "P.QDX", "game"}},
        {{"extract", "--jobs", "1", "P.QDX", "out"}},
        {{"extract", "--jobs", "3", "P.QDX", "out", "maps/tide/a.qdm", "data"}},
        {{"cat", "P.QDX", "Data/CampaignData/Tide.ini"}},
        {{"unpack", "P.QDX"}},
        {{"info", "--json", "P.QDX"}},
        {{"list", "--long", "--json", "P.QDX"}},
        {{"verify", "--json", "P.QDX", "game"}},
        {{"extract", "--json", "--jobs", "1", "P.QDX", "out", "maps", "none"}},
        {{"report", "P.QDX", "-o", "page.html"}},
        {{"check", "game", "Tide"}},
        {{"check", "--json", "game", "Tide"}},
        {{"check", "game", "Tide", "--html", "page.html"}},
        {{"list", "C.QDX"}, {kCyrillic}},
        {{"verify", "C.QDX", "cgame"}, {kCyrillic}},
        {{"extract", "C.QDX", "out"}, {kCyrillic}},
        {{"check", "cgame", "Tide"}, {kCyrillic}},
        {{"diff", "P.QDX", "P.QDX"}},
        {{"diff", "--json", "P.QDX", "P.QDX", "maps"}},
        // A package and a game folder given alone.
        {{"P.QDX"}},
        {{"game"}},
    };
    const std::set<int> documented = {0, 1, 2, 3, 4, 5, 6};
    std::set<uint64_t> startUps; // the first operation whose run reaches main
    for (const CommandLine& line : commandLines) {
        SCOPED_TRACE(Shown(line));
        StartAfresh(s);
        const Outcome clean = RunWith(s, line, 0, Memory::Alone);
        ASSERT_LT(clean.Run.Status, 128) << clean.Run.Error;
        const FaultLog& counted = clean.Log;
        ASSERT_GT(counted.Operations, 0u) << "OLVEX_QDX_EXE is not a fault build";
        uint64_t reached = 0;
        for (const Memory memory : {Memory::Gone, Memory::Short}) {
            for (uint64_t n = 1; n <= counted.Operations; n += Stride()) {
                // Memory short where nothing allocates is no shortage.
                const char kind = n <= counted.Kinds.size() ? counted.Kinds[n - 1] : '-';
                const bool allocation = kind == 'a' || (kind >= 'A' && kind <= 'Z');
                if (memory == Memory::Short && (!allocation || n < reached)) {
                    continue;
                }
                StartAfresh(s);
                const RunResult run = RunWith(s, line, n, memory).Run;
                if (reached == 0) {
                    if (run.Status >= 128) {
                        continue; // still in the start-up before main
                    }
                    reached = n;
                }
                SCOPED_TRACE(testing::Message()
                             << "memory " << (memory == Memory::Gone ? "gone from" : "short at")
                             << " operation " << n);
                EXPECT_EQ(documented.count(run.Status), 1u) << run.Status << "\n" << run.Error;
                // With workers the operation that fails may be another kind
                // than the clean run's n-th: a read whose failure verify
                // reports among its problems (3) is one.
                const bool readProblem =
                    Threaded(line) && run.Status == 3 && run.Error.empty() && !run.Output.empty();
                if (run.Status == kNoMemory) {
                    EXPECT_NE(run.Error.find("Olvex_qdx: memory ran out\n"), std::string::npos)
                        << run.Error;
                } else if (run.Status >= 2 && !readProblem) {
                    EXPECT_EQ(run.Error.rfind("Olvex_qdx: ", 0), 0u) << run.Error;
                }
                // Memory that runs out at an allocation, or at a call of the
                // C library that allocates, is told as such, never as another
                // failure or as problems found; with workers, which call is
                // the n-th varies, and the run need only end cleanly.
                if (allocation && !Threaded(line) && run.Status != kNoMemory) {
                    EXPECT_EQ(run.Status, clean.Run.Status) << run.Output << run.Error;
                }
                if (testing::Test::HasFailure()) {
                    return;
                }
            }
        }
        ASSERT_NE(reached, 0u) << "no run got past the start-up";
        startUps.insert(reached);
    }
    // Had the parsing of the command line failed on memory, the first run
    // to end with a status would lie past it, where every command line
    // differs.
    EXPECT_EQ(startUps.size(), 1u);
}

// The checksum's read, a table's, a file's: each read of the package that
// fails is a package that cannot be read, told on one line, with no page.
TEST(MemoryGone, AFailedReadOfThePackageEndsWith3) {
    Scratch s;
    WritePackages(s);
    const std::vector<CommandLine> commandLines = {
        {{"info", "P.QDX"}},
        {{"info", "--json", "P.QDX"}},
        {{"report", "P.QDX", "-o", "page.html"}},
        {{"list", "--long", "P.QDX"}},
        {{"cat", "P.QDX", "maps/tide/a.qdm"}},
    };
    for (const CommandLine& line : commandLines) {
        SCOPED_TRACE(Shown(line));
        StartAfresh(s);
        const FaultLog counted = RunWith(s, line, 0, Memory::Alone).Log;
        StartAfresh(s);
        ASSERT_GT(counted.Operations, 0u) << "OLVEX_QDX_EXE is not a fault build";
        uint64_t reads = 0;
        for (uint64_t n = 1; n <= counted.Kinds.size(); ++n) {
            if (counted.Kinds[n - 1] != 'r') {
                continue;
            }
            ++reads;
            SCOPED_TRACE(testing::Message() << "read " << n << " failing");
            const RunResult run = RunWith(s, line, n, Memory::Alone).Run;
            EXPECT_EQ(run.Status, kUnreadable) << run.Output << run.Error;
            const std::vector<std::string> errors = ErrorLines(run);
            ASSERT_EQ(errors.size(), 1u) << run.Error;
            EXPECT_EQ(errors[0].rfind("Olvex_qdx: ", 0), 0u) << errors[0];
            EXPECT_NE(errors[0].find("cannot be read"), std::string::npos) << errors[0];
            EXPECT_FALSE(s.Exists("page.html"));
            EXPECT_FALSE(s.Exists(".page.html.part"));
        }
        EXPECT_GE(reads, 2u); // the header's, and the checksum's or a table's
    }
}

// Whatever fails while a page is written, the page is the whole new one or
// the one that was there, and nothing else is left.
TEST(MemoryGone, APageIsWholeOrAsItWas) {
    Scratch s;
    WritePackages(s);
    const std::string old = "the page that was there";
    const std::vector<CommandLine> commandLines = {
        {{"report", "P.QDX", "-o", "page.html"}},
        {{"check", "game", "Tide", "--html", "page.html"}},
    };
    for (const CommandLine& line : commandLines) {
        SCOPED_TRACE(Shown(line));
        s.Write("page.html", old);
        const FaultLog counted = RunWith(s, line, 0, Memory::Alone).Log;
        ASSERT_GT(counted.Operations, 0u) << "OLVEX_QDX_EXE is not a fault build";
        for (uint64_t n = 1; n <= counted.Operations; n += Stride()) {
            SCOPED_TRACE(testing::Message() << "operation " << n << " failing");
            s.Write("page.html", old);
            const RunResult run = RunWith(s, line, n, Memory::Alone).Run;
            const std::string page = s.Read("page.html");
            const bool whole = page.rfind("<!DOCTYPE html>", 0) == 0 && page.size() > 8 &&
                               page.substr(page.size() - 8) == "</html>\n";
            EXPECT_TRUE(whole || page == old) << run.Status << " " << run.Error;
            if (run.Status == 0 || run.Status == 1) {
                EXPECT_TRUE(whole) << page.size();
            } else {
                EXPECT_EQ(ErrorLines(run).size(), 1u) << run.Error;
            }
            EXPECT_FALSE(s.Exists(".page.html.part"));
            if (testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

// Where a converter for the code page is set up: memory that runs out there
// is memory, not a code page that the system does not know (the C library
// tells both alike) and no reason for problems; memory short for that moment
// only changes nothing.
TEST(MemoryGone, AtTheConvertersSetUp) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "the Windows build takes names in the system's code page, unconverted";
    }
    Scratch s;
    WritePackages(s);
    s.Write("pgame/Data/CampaignData/Tide.ini", "x");
    s.Write("pgame/Maps/Tide/\xD0\x90.qdm", "map");
    struct Case {
        CommandLine Line;
        size_t SetUps;  // converters to and from the code page
        int MemoryGone; // the status when memory runs out at one
        const char* Told;
        bool SameOutput; // no free space or build date in the output
    };
    const char* const kMemory = "Olvex_qdx: memory ran out";
    const Case cases[] = {
        {{{"list", "C.QDX"}, {kCyrillic}}, 1, kNoMemory, kMemory, true},
        // One worker, so that the set-ups keep their places among the
        // operations from run to run.
        {{{"verify", "--jobs", "1", "C.QDX", "cgame"}, {kCyrillic}}, 2, kNoMemory, kMemory, true},
        {{{"check", "cgame", "Tide"}, {kCyrillic}}, 2, kNoMemory, kMemory, false},
        {{{"Zq", "1.0", "Tide"}, {kCyrillic}, true, "pgame"}, 1, 20, "out of memory.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.Line));
        const Outcome clean = RunWith(s, c.Line, 0, Memory::Alone);
        ASSERT_GT(clean.Log.Operations, 0u) << "not a fault build";
        // The set-ups: the allocations whose failure the log names by the
        // code page.
        std::vector<uint64_t> setUps;
        for (uint64_t n = 1; n <= clean.Log.Kinds.size() && setUps.size() < c.SetUps; ++n) {
            if (clean.Log.Kinds[n - 1] == 'a' &&
                RunWith(s, c.Line, n, Memory::Alone).Log.FailedWhat == "CP1251") {
                setUps.push_back(n);
            }
        }
        ASSERT_EQ(setUps.size(), c.SetUps);
        for (const uint64_t n : setUps) {
            SCOPED_TRACE(testing::Message() << "at operation " << n);
            const RunResult brief = RunWith(s, c.Line, n, Memory::Alone).Run;
            EXPECT_EQ(brief.Status, clean.Run.Status) << brief.Output << brief.Error;
            if (c.SameOutput) {
                EXPECT_EQ(brief.Output, clean.Run.Output);
            }
            const RunResult gone = RunWith(s, c.Line, n, Memory::Gone).Run;
            EXPECT_EQ(gone.Status, c.MemoryGone) << gone.Output << gone.Error;
            EXPECT_NE((gone.Output + gone.Error).find(c.Told), std::string::npos)
                << gone.Output << gone.Error;
        }
    }
}

} // namespace
} // namespace qdxtest
