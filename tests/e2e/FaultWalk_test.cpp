// The fault walk: the tool built with the fault switch (platform/FaultSwitch.h)
// rebuilds a small campaign over the package of an earlier build once for
// each of its operations, with that one operation failing, and every run must
// end as a failure of the tool ends: no signal, no hang, a documented status
// with the line that tells it, nothing left in the game folder but its own
// files, the old package byte for byte after a failure, and a new package only
// when it is complete and equal to its sources. A second walk lets
// memory run out for good at each allocation in turn, which the failure's
// clean-up must survive.
//
// OLVEX_EXE (and OLVEX_RUNNER) name the tool as for the other end-to-end
// tests, by default the fault build of this tree; it must be a fault build. OLVEX_WALK_STRIDE=k
// walks every k-th operation only, for a slow emulator.
#include "e2e/GameFolder.h"
#include "e2e/PackageCheck.h"
#include "support/ExitStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace e2e {
namespace {

using testsupport::ExitCode;

constexpr const char* kPackage = "Walk.QDX";
const char* const kTemporaryFiles[] = {"Olvex_campaign_temp_file.bin",
                                       "Olvex_campaign_temp_file.tmp", "header_info_temp_file.bin",
                                       "Olvex_campaign_temp_package.bin"};
// The package of an earlier build, which every failed rebuild must leave as
// it is.
const char* const kOldPackage = "the package of an earlier build";
// The tool under test: OLVEX_EXE, else the fault build of this tree.
std::string Tool() {
    const char* exe = std::getenv("OLVEX_EXE");
    return exe != nullptr && exe[0] != '\0' ? exe : OLVEX_FAULT_TOOL;
}

// The tool's chunk size: the cinematic spans three chunks.
constexpr size_t kChunkSize = 5000000;

// What the fault switch's log tells of one run.
struct FaultLog {
    bool Fired = false;
    std::string Kind;   // of the operation that failed
    std::string What;   // the file it named, or "-"
    uint64_t Count = 0; // operations in the run
    std::string Kinds;  // of every operation, for a clean run
};

FaultLog ReadLog(const fs::path& path) {
    FaultLog log;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "fault") {
            uint64_t n;
            words >> n >> log.Kind;
            std::getline(words >> std::ws, log.What);
            log.Fired = true;
        } else if (tag == "operations") {
            words >> log.Count;
        } else if (tag == "kinds") {
            words >> log.Kinds;
        }
    }
    return log;
}

// The line that each failure status ends its output with; a 999 tells its
// cause in one line on standard error.
bool EndsAsStatusTells(int status, const std::vector<std::string>& lines,
                       const std::string& errors) {
    const std::string last = lines.empty() ? std::string() : lines.back();
    const std::string before = lines.size() < 2 ? std::string() : lines[lines.size() - 2];
    auto has = [&](const char* text) { return last.find(text) != std::string::npos; };
    auto anyLine = [&](const char* text) {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    if (status == ExitCode(0)) {
        return last == "Olvex_campaign completed successfully.";
    }
    if (status == ExitCode(20)) {
        return has(" NULL pointer ");
    }
    if (status == ExitCode(21)) {
        return last.rfind("Error reading ", 0) == 0;
    }
    if (status == ExitCode(22)) {
        return has(" BAD result ");
    }
    if (status == ExitCode(873)) {
        // The free space, then the space needed once the build knows it.
        const std::string& free = last.rfind("The build needs ", 0) == 0 ? before : last;
        return (anyLine("Error writing to ") || anyLine("Error opening ")) &&
               (free.find(" available") != std::string::npos ||
                free == "Unable to determine free disk space.");
    }
    if (status == ExitCode(676)) {
        // A package held open by another program is told after the line.
        return last.rfind("Couldn't open output file ", 0) == 0 ||
               (before.rfind("Couldn't open output file ", 0) == 0 &&
                last.rfind("Another program, such as the launcher, has ", 0) == 0);
    }
    // 999: an internal check prints nothing of its own on standard output.
    return status == ExitCode(999) && errors.rfind("Olvex_campaign: ", 0) == 0 &&
           errors.find('\n') == errors.size() - 1;
}

class FaultWalk : public testing::Test {
  protected:
    void SetUp() override {
        game.Write("Data/CampaignData/Walk.ini", "[Campaign]\r\nName=Walk\r\n");
        game.Write("Maps/Walk/01 Shore.qdm", "map one");
        game.Write("Audio/Walk/Music/theme.wav", testsupport::ReadTestData("sounds/pcm16.wav"));
        game.Write("Audio/Walk/click.wav", testsupport::ReadTestData("sounds/ulaw.wav"));
        std::ifstream sprite(fs::path(OLVEX_EXAMPLES) / "game/Cinematics/Harbor Revolt/captain.qdr",
                             std::ios::binary);
        game.Write(
            "Cinematics/Walk/captain.qdr",
            std::string(std::istreambuf_iterator<char>(sprite), std::istreambuf_iterator<char>()));
        std::string movie(2 * kChunkSize + 4099, '\0');
        for (size_t k = 0; k < movie.size(); ++k) {
            movie[k] = static_cast<char>((k * 2654435761u) >> 13);
        }
        game.Write("Cinematics/Walk/intro.bik", movie);
        game.Write(kPackage, kOldPackage);
        sources = game.Tree();
        model = CampaignFromFolder(game.Path(), "Walk", "Wk", 1000000);
        if (const char* stride = std::getenv("OLVEX_WALK_STRIDE")) {
            strideOps = std::strtoull(stride, nullptr, 10);
            strideOps = strideOps > 0 ? strideOps : 1;
        }
    }

    // One run of the tool with the n-th operation failing (none for 0).
    RunResult Run(uint64_t n, bool memoryGone) {
        fs::remove(logPath);
        testsupport::RunOptions options;
        options.Errors = testsupport::RunOptions::ErrorOutput::Pipe;
        options.Environment = {"OLVEX_FAULT_LOG=" + logPath.string()};
        if (n > 0) {
            options.Environment.push_back("OLVEX_FAULT_AT=" + std::to_string(n));
        }
        if (memoryGone) {
            options.Environment.push_back("OLVEX_FAULT_MEMORY_GONE=1");
        }
        // A run that hangs is killed, and its status is then no documented one.
        std::vector<std::string> argv = {"timeout", "--kill-after=5", "60"};
        if (const char* runner = std::getenv("OLVEX_RUNNER"); runner != nullptr && *runner) {
            argv.push_back(runner);
        }
        argv.insert(argv.end(), {Tool(), "Wk", "1.0", "Walk"});
        ++runs;
        return testsupport::RunProgram(argv, game.Path(), options);
    }

    // Checks one run's end, records what is wrong, and puts the game folder
    // back as it was.
    void Check(const std::string& label, const RunResult& run, const FaultLog& log) {
        auto problem = [&](const std::string& what) {
            std::string tail;
            for (size_t k = run.Lines.size() > 3 ? run.Lines.size() - 3 : 0; k < run.Lines.size();
                 ++k) {
                tail += "\n      | " + run.Lines[k];
            }
            problems.push_back(label + " (" + log.Kind + " " + log.What + "), status " +
                               std::to_string(run.Status) + ": " + what + tail);
        };
        static const std::set<int> kEnds = {ExitCode(0),  ExitCode(20),  ExitCode(21),
                                            ExitCode(22), ExitCode(873), ExitCode(676),
                                            ExitCode(999)};
        if (kEnds.count(run.Status) == 0) {
            problem(run.Status == 124 || run.Status == 137 ? "hung" : "not a failure's status");
        } else if (!EndsAsStatusTells(run.Status, run.Lines, run.Error)) {
            problem("the last line does not tell the status");
        } else if (run.Status != ExitCode(999) && !run.Error.empty()) {
            problem("wrote to standard error: " + run.Error);
        } else if (run.Status == ExitCode(676) && log.Kind == "alloc") {
            problem("memory that ran out told as a package that cannot be created");
        }

        // What may be left: the game's files with the package; a file whose
        // removal failed. The run's own files go without a status query
        // first, so a failed query leaves nothing.
        std::set<std::string> allowed(sources.begin(), sources.end());
        if (log.Kind == "remove") {
            allowed.insert(log.What);
        }
        const std::vector<std::string> now = game.Tree();
        for (const std::string& entry : now) {
            if (allowed.count(entry) == 0) {
                problem("left " + entry);
            }
        }
        for (const std::string& source : sources) {
            if (!game.Exists(source)) {
                problem("removed the source " + source);
            }
        }
        if (run.Status == ExitCode(0)) {
            if (!game.Exists(kPackage)) {
                problem("no package");
            } else {
                for (const std::string& wrong : CheckPackage(game.Read(kPackage), model)) {
                    problem("package: " + wrong);
                }
            }
        } else if (game.Exists(kPackage) && game.Read(kPackage) != kOldPackage) {
            problem("changed the old package");
        }
        std::error_code ignored;
        for (const char* name : kTemporaryFiles) {
            fs::remove(game.Path() / name, ignored);
        }
        game.Write(kPackage, kOldPackage);
    }

    void Report(const char* walk) {
        std::string text;
        for (size_t k = 0; k < problems.size() && k < 40; ++k) {
            text += "\n  " + problems[k];
        }
        EXPECT_TRUE(problems.empty())
            << walk << ": " << problems.size() << " runs went wrong:" << text;
    }

    GameFolder game;
    testsupport::TempFolder scratch{testsupport::TempFolder::Current::Keep};
    fs::path logPath = scratch.Path() / "fault.log";
    std::vector<std::string> sources;
    Campaign model;
    uint64_t strideOps = 1;
    uint64_t runs = 0;
    std::vector<std::string> problems;
};

TEST_F(FaultWalk, EveryOperationFailingInTurn) {
    RunResult clean = Run(0, false);
    const FaultLog counted = ReadLog(logPath);
    ASSERT_EQ(clean.Status, 0) << clean.Output;
    ASSERT_GT(counted.Count, 0u) << "not a fault build: " << Tool();
    Check("clean run", clean, counted);
    ASSERT_TRUE(problems.empty()) << problems.front();

    const auto began = std::chrono::steady_clock::now();
    uint64_t n = 1;
    for (;; n += strideOps) {
        RunResult run = Run(n, false);
        const FaultLog log = ReadLog(logPath);
        Check("operation " + std::to_string(n), run, log);
        if (!log.Fired) {
            break; // past the last operation: the run was a clean one
        }
        ASSERT_LT(n, 4 * counted.Count + 100) << "the walk does not end";
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("fault walk: %llu operations in a clean run, %llu runs (every %llu), %.1f s\n",
                static_cast<unsigned long long>(counted.Count),
                static_cast<unsigned long long>(runs - 1),
                static_cast<unsigned long long>(strideOps), seconds);
    // The walk reached the end of the run, or every operation would have
    // been counted as failing.
    EXPECT_GE(n + strideOps, counted.Count);
    Report("one operation failing");
}

TEST_F(FaultWalk, MemoryRunningOutForGood) {
    RunResult clean = Run(0, false);
    const FaultLog counted = ReadLog(logPath);
    ASSERT_EQ(clean.Status, 0) << clean.Output;
    ASSERT_FALSE(counted.Kinds.empty()) << "not a fault build: " << Tool();
    Check("clean run", clean, counted);

    uint64_t walked = 0;
    for (size_t k = 0; k < counted.Kinds.size(); ++k) {
        if (counted.Kinds[k] != 'a' || walked++ % strideOps != 0) {
            continue;
        }
        RunResult run = Run(k + 1, true);
        Check("memory gone at operation " + std::to_string(k + 1), run, ReadLog(logPath));
    }
    EXPECT_GT(walked, 0u);
    Report("memory running out");
}

// The companion walk: Olvex_qdx of the fault build extracts and verifies a
// small package once for each of its operations, that one failing (and once
// with memory gone for good at each allocation), with one worker and with
// several; with several, which operation is the n-th may differ from run to
// run, and every run must still end soundly. Every run must end with a
// status that the command documents and the one line that tells it, with no
// signal and no temporary file left; extract's files are written whole and
// equal to their sources or not at all, and neither command ever reports
// success over work it could not do. OLVEX_QDX_EXE names the companion as
// OLVEX_EXE names the packer.
class CompanionWalk : public testing::Test {
  protected:
    void SetUp() override {
        const std::vector<std::pair<std::string, std::string>> files = {
            {"Data/CampaignData/Walk.ini", "[Campaign]\r\nName=Walk\r\n"},
            {"Maps/Walk/01 Shore.qdm", "map one"},
            {"Maps/Walk/02 Reef.qdm", std::string(70000, 'r')},
            {"Audio/Walk/Music/click.wav", testsupport::ReadTestData("sounds/ulaw.wav")},
        };
        for (const auto& [path, bytes] : files) {
            game.Write(path, bytes);
            std::string upper = path;
            for (char& c : upper) {
                c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
            }
            extracted.emplace_back(upper, bytes);
        }
        std::vector<std::string> argv = {Tool(), "Wk", "1.0", "Walk"};
        if (const char* runner = std::getenv("OLVEX_RUNNER"); runner != nullptr && *runner) {
            argv.insert(argv.begin(), runner);
        }
        RunResult pack = testsupport::RunProgram(argv, game.Path());
        ASSERT_EQ(pack.Status, 0) << pack.Output;
        if (const char* stride = std::getenv("OLVEX_WALK_STRIDE")) {
            strideOps = std::strtoull(stride, nullptr, 10);
            strideOps = strideOps > 0 ? strideOps : 1;
        }
    }

    static std::string Companion() {
        const char* exe = std::getenv("OLVEX_QDX_EXE");
        return exe != nullptr && exe[0] != '\0' ? exe : OLVEX_FAULT_QDX;
    }

    // One run of the companion in the game folder with the n-th operation
    // failing (none for 0).
    RunResult Run(const std::vector<std::string>& args, uint64_t n, bool memoryGone) {
        fs::remove(logPath);
        testsupport::RunOptions options;
        options.Errors = testsupport::RunOptions::ErrorOutput::Pipe;
        options.Environment = {"OLVEX_FAULT_LOG=" + logPath.string()};
        if (n > 0) {
            options.Environment.push_back("OLVEX_FAULT_AT=" + std::to_string(n));
        }
        if (memoryGone) {
            options.Environment.push_back("OLVEX_FAULT_MEMORY_GONE=1");
        }
        std::vector<std::string> argv = {"timeout", "--kill-after=5", "60"};
        if (const char* runner = std::getenv("OLVEX_RUNNER"); runner != nullptr && *runner) {
            argv.push_back(runner);
        }
        argv.push_back(Companion());
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::RunProgram(argv, game.Path(), options);
    }

    static std::vector<std::string> ErrorLines(const RunResult& run) {
        std::vector<std::string> lines;
        std::istringstream in(run.Error);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // What is wrong with one run of extract into kOut; empty when it is
    // sound. The output folder is removed after the look.
    std::vector<std::string> CheckExtract(const RunResult& run) {
        std::vector<std::string> wrong;
        const std::vector<std::string> errors = ErrorLines(run);
        const std::string last = run.Lines.empty() ? std::string() : run.Lines.back();
        const bool summary = last.find(" extracted to out") != std::string::npos;
        if (run.Error.find("terminate called") != std::string::npos) {
            wrong.push_back("crashed");
        }
        if (run.Status == 0) {
            if (!errors.empty() || last != Format("%zu files extracted to out", extracted.size())) {
                wrong.push_back("success without its summary alone");
            }
        } else if (run.Status == 1) {
            if (!errors.empty() || !summary || last.find(" failed") == std::string::npos) {
                wrong.push_back("status 1 without a failed file in its summary");
            }
        } else if (run.Status == 3 || run.Status == 5 || run.Status == 6) {
            if (errors.size() != 1 || errors[0].rfind("Olvex_qdx: ", 0) != 0) {
                wrong.push_back("not one line on standard error");
            }
        } else {
            wrong.push_back(run.Status == 124 || run.Status == 137 ? "hung"
                                                                   : "not a status of extract");
        }
        // Whatever is there under a packed file's name is that file, whole.
        std::set<std::string> complete;
        for (const std::string& entry : game.Tree(kOut)) {
            const fs::path path = game.Path() / kOut / entry;
            if (fs::is_directory(path)) {
                continue;
            }
            auto it = std::find_if(extracted.begin(), extracted.end(),
                                   [&](const auto& file) { return file.first == entry; });
            if (it == extracted.end()) {
                wrong.push_back("left " + entry);
            } else if (game.Read(std::string(kOut) + "/" + entry) != it->second) {
                wrong.push_back("wrote " + entry + " wrong");
            } else {
                complete.insert(entry);
            }
        }
        if (run.Status == 0 && complete.size() != extracted.size()) {
            wrong.push_back("success with files missing");
        }
        std::error_code ignored;
        fs::remove_all(game.Path() / kOut, ignored);
        return wrong;
    }

    // What is wrong with one run of verify against the game folder.
    std::vector<std::string> CheckVerify(const RunResult& run) {
        std::vector<std::string> wrong;
        const std::vector<std::string> errors = ErrorLines(run);
        const std::string last = run.Lines.empty() ? std::string() : run.Lines.back();
        if (run.Error.find("terminate called") != std::string::npos) {
            wrong.push_back("crashed");
        }
        if (run.Status == 0) {
            if (!errors.empty() || last.rfind("OK: Walk.QDX: ", 0) != 0) {
                wrong.push_back("success without its OK line");
            }
        } else if (run.Status == 1 || run.Status == 3) {
            // Problems found, or a package that could not be read: told on
            // standard output, or for 3 on standard error alone.
            const bool told = errors.empty() ? last.rfind("FAILED: Walk.QDX: ", 0) == 0
                                             : run.Status == 3 && errors.size() == 1;
            if (!told) {
                wrong.push_back("no FAILED line or one error line");
            }
        } else if (run.Status == 4 || run.Status == 6) {
            if (errors.size() != 1 || errors[0].rfind("Olvex_qdx: ", 0) != 0) {
                wrong.push_back("not one line on standard error");
            }
        } else if (run.Status == 5) {
            // The output did not all arrive: its lines may be cut anywhere.
            if (errors.size() != 1 ||
                errors[0] != "Olvex_qdx: the standard output cannot be written") {
                wrong.push_back("not the one line of output that cannot be written");
            }
        } else {
            wrong.push_back(run.Status == 124 || run.Status == 137 ? "hung"
                                                                   : "not a status of verify");
        }
        return wrong;
    }

    static std::string Format(const char* format, size_t value) {
        char text[80];
        std::snprintf(text, sizeof text, format, value);
        return text;
    }

    // Walks one command: each operation failing in turn, then memory gone
    // at each allocation.
    void Walk(const std::vector<std::string>& args,
              const std::function<std::vector<std::string>(const RunResult&)>& check) {
        const std::string command =
            args.size() > 2 && args[1] == "--jobs" ? args[0] + " --jobs " + args[2] : args[0];
        RunResult clean = Run(args, 0, false);
        const FaultLog counted = ReadLog(logPath);
        ASSERT_EQ(clean.Status, 0) << clean.Output << clean.Error;
        ASSERT_GT(counted.Count, 0u) << "not a fault build: " << Companion();
        ASSERT_TRUE(check(clean).empty()) << clean.Output;

        // Memory running out anywhere ends the run with 6, also in the
        // allocations that the command-line library makes before main.
        auto record = [&](const std::string& label, const RunResult& run, const FaultLog& log) {
            for (const std::string& what : check(run)) {
                std::string tail;
                for (const std::string& line : ErrorLines(run)) {
                    tail += "\n      ! " + line;
                }
                for (size_t k = run.Lines.size() > 3 ? run.Lines.size() - 3 : 0;
                     k < run.Lines.size(); ++k) {
                    tail += "\n      | " + run.Lines[k];
                }
                problems.push_back(command + " " + label + " (" + log.Kind + " " + log.What +
                                   "), status " + std::to_string(run.Status) + ": " + what + tail);
            }
        };
        uint64_t n = 1;
        for (;; n += strideOps) {
            RunResult run = Run(args, n, false);
            const FaultLog log = ReadLog(logPath);
            record("operation " + std::to_string(n), run, log);
            if (!log.Fired) {
                break;
            }
            ASSERT_LT(n, 4 * counted.Count + 100) << "the walk does not end";
        }
        EXPECT_GE(n + strideOps, counted.Count);
        uint64_t walked = 0;
        for (size_t k = 0; k < counted.Kinds.size(); ++k) {
            if (counted.Kinds[k] != 'a' || walked++ % strideOps != 0) {
                continue;
            }
            RunResult run = Run(args, k + 1, true);
            record("memory gone at operation " + std::to_string(k + 1), run, ReadLog(logPath));
        }
        std::printf("companion walk, %s: %llu operations in a clean run\n", command.c_str(),
                    static_cast<unsigned long long>(counted.Count));
    }

    void Report() {
        std::string text;
        for (size_t k = 0; k < problems.size() && k < 40; ++k) {
            text += "\n  " + problems[k];
        }
        EXPECT_TRUE(problems.empty()) << problems.size() << " runs went wrong:" << text;
    }

    static constexpr const char* kOut = "out";
    GameFolder game;
    testsupport::TempFolder scratch{testsupport::TempFolder::Current::Keep};
    fs::path logPath = scratch.Path() / "fault.log";
    std::vector<std::pair<std::string, std::string>> extracted; // path below kOut, bytes
    uint64_t strideOps = 1;
    std::vector<std::string> problems;
};

TEST_F(CompanionWalk, ExtractEndsSoundly) {
    for (const char* jobs : {"1", "3"}) {
        Walk({"extract", "--jobs", jobs, kPackage, kOut},
             [&](const RunResult& run) { return CheckExtract(run); });
    }
    Report();
}

TEST_F(CompanionWalk, VerifyEndsSoundly) {
    for (const char* jobs : {"1", "3"}) {
        Walk({"verify", "--jobs", jobs, kPackage, "."},
             [&](const RunResult& run) { return CheckVerify(run); });
    }
    Report();
}

} // namespace
} // namespace e2e
