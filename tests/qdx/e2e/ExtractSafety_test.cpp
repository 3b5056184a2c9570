// extract never counts a file as written that it lost or should not have
// written: names that land on one file are refused, files whose chunks break
// the layout are not written, and an interrupt removes the file being written
// and tells what was written before it.
#include "qdx/MiniPackage.h"
#include "qdx/e2e/QdxRun.h"
#include "support/ExitStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace qdxtest {
namespace {

bool HasLine(const RunResult& run, const std::string& prefix) {
    return std::any_of(run.Lines.begin(), run.Lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

TEST(ExtractSafety, NamesThatLandOnOneFileAreEachRefused) {
    struct Clash {
        const char* What;
        std::vector<std::string> Names;
    };
    const Clash clashes[] = {
        {"'/' against '\\'", {"AUDIO/T/DUP.WAV", "AUDIO\\T\\DUP.WAV"}},
        {"letter case", {"MAPS\\T\\A.QDM", "maps\\t\\a.qdm", "Maps\\T\\a.QDM"}},
        {"letter case of a folder", {"VOICE\\T\\LINE.WAV", "VOICE\\t\\LINE.WAV"}},
    };
    for (const Clash& clash : clashes) {
        for (bool force : {false, true}) {
            SCOPED_TRACE(std::string(clash.What) + (force ? " with --force" : ""));
            std::vector<MiniFile> files = {{"DATA\\OK.INI", "fine", ""}};
            for (size_t k = 0; k < clash.Names.size(); ++k) {
                files.push_back({clash.Names[k], "bytes of " + std::to_string(k), ""});
            }
            Scratch s;
            s.Write("clash.QDX", MakePackage(files));
            std::vector<std::string> args = {"extract", "clash.QDX", "out"};
            if (force) {
                args.insert(args.begin() + 1, "--force");
            }
            RunResult run = s.Qdx(args);
            EXPECT_EQ(run.Status, 1) << run.Output << run.Error;
            for (const std::string& name : clash.Names) {
                EXPECT_TRUE(HasLine(run, "refused: " + name +
                                             ": it would be written to the same "
                                             "file as "))
                    << name << " in\n"
                    << run.Output;
            }
            EXPECT_EQ(run.Lines.back(), "1 file extracted to out, " +
                                            std::to_string(clash.Names.size()) + " refused");
            // Nothing of them is written, only the folders on the way.
            for (const std::string& entry : s.Tree("out")) {
                if (!fs::is_directory(s / ("out/" + entry))) {
                    EXPECT_EQ(entry, "DATA/OK.INI");
                }
            }
        }
    }
}

// An existing folder or file whose name differs only in letter case is the
// one written to, as on Windows; the output folder is listed once and each
// name looked up in that listing.
TEST(ExtractSafety, ExistingNamesOfOtherLetterCaseAreUsed) {
    Scratch s;
    s.Write("pkg.QDX", MakePackage({{"AUDIO\\A.WAV", "new a", ""}, {"AUDIO\\B.WAV", "b", ""}}));
    s.Write("out/Audio/a.wav", "old a");
    RunResult run = s.Qdx({"extract", "--force", "pkg.QDX", "out"});
    EXPECT_EQ(run.Status, 0) << run.Output;
    EXPECT_EQ(s.Tree("out"), (std::vector<std::string>{"Audio", "Audio/B.WAV", "Audio/a.wav"}));
    EXPECT_EQ(s.Read("out/Audio/a.wav"), "new a");
}

TEST(ExtractSafety, AFileWhoseChunksBreakTheLayoutIsNotWritten) {
    struct Damage {
        const char* What;
        size_t Field; // the byte offset in the damaged file's chunk entry
        uint32_t Value;
        const char* Reason;
    };
    const Damage damages[] = {
        {"FileEnd 0", 8, 0, "chunk 1 covers bytes 0..0 of the file, not 0..9000"},
        {"FileStart past 0", 4, 17, "chunk 1 covers bytes 17..9000 of the file, not 0..9000"},
        {"no packet count", 12, 0xFFFFFFFFu, "chunk 1 has 4294967295 packets, not 1"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.What);
        Scratch s;
        std::string package =
            MakePackage({{"DATA\\A.INI", "a", ""}, {"MAPS\\B.QDM", Noise(9000, 1), ""}}, false);
        const size_t b = EntryIndexOf(package, "MAPS\\B.QDM");
        const uint32_t chunk = GetLE(package, FileEntryAt(b) + 92);
        ASSERT_EQ(chunk, 1u);
        PutLE(package, ChunkEntryAt(package, chunk) + d.Field, d.Value);
        FixChecksum(package);
        s.Write("broken.QDX", package);

        RunResult run = s.Qdx({"extract", "broken.QDX", "out"});
        EXPECT_EQ(run.Status, 1) << run.Output;
        EXPECT_TRUE(HasLine(run, std::string("failed: MAPS\\B.QDM: it cannot be read from the "
                                             "package: ") +
                                     d.Reason))
            << run.Output;
        EXPECT_EQ(s.Tree("out"), (std::vector<std::string>{"DATA", "DATA/A.INI"}));
        // verify reports the same file.
        RunResult verify = s.Qdx({"verify", "broken.QDX"});
        EXPECT_EQ(verify.Status, 1) << verify.Output;
        EXPECT_TRUE(HasLine(verify, "chunks: MAPS\\B.QDM: ")) << verify.Output;
    }
}

// Whether the large file is being written: its temporary file has grown.
bool HoldsPartialFile(const fs::path& folder) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A small file's temporary name may be gone by the time it is looked
        // at: a failed query (whose size reads as the largest) is no answer.
        std::error_code gone;
        if (name.rfind(".olvex_qdx.", 0) != 0 || !it->is_regular_file(gone)) {
            continue;
        }
        const uintmax_t size = it->file_size(gone);
        if (!gone && size > (1u << 20)) {
            return true;
        }
    }
    return false;
}

// A package of a small file and a large one, in that order: the large one is
// being written when the request comes, and nothing is left of it, with one
// worker and with several. Under the emulator only SIGINT reaches the
// program (as Ctrl+C), and the Windows build ends with the status of a
// program ended by Ctrl+C.
TEST(ExtractSafety, AnInterruptRemovesThePartialFileAndTellsWhatWasWritten) {
    Scratch s;
    s.Write("big.QDX", MakePackage({{"DATA\\SMALL.INI", "small", ""},
                                    {"CINEMATICS\\T\\BIG.BIK", std::string(400u << 20, 'b'), ""}},
                                   false));
    for (const auto& [jobs, signal] :
         {std::pair<const char*, int>{"1", SIGINT}, {"3", SIGINT}, {"3", SIGTERM}, {"1", SIGHUP}}) {
        if (UnderEmulator() && signal != SIGINT) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << strsignal(signal) << ", --jobs " << jobs);
        fs::remove_all(s / "out");
        // The progress line is drawn at the first reading of the clock, so
        // that it shows early in the large file.
        std::vector<std::string> argv = {"env", "OLVEX_PROGRESS_INTERVAL_MS=0"};
        if (UnderEmulator()) {
            argv.push_back(std::getenv("OLVEX_RUNNER"));
        }
        for (const std::string& arg :
             {QdxExe(), std::string("extract"), std::string("--jobs"), std::string(jobs),
              std::string("big.QDX"), std::string("out")}) {
            argv.push_back(arg);
        }
        testsupport::RunningProgram qdx(argv, s.Path(), testsupport::RunningProgram::Output::Pipe,
                                        {}, testsupport::RunningProgram::Errors::Terminal);
        ASSERT_TRUE(qdx.Started());
        // The large file is being written once the progress line is drawn
        // (the small file is too short to draw it) or, under the emulator,
        // which draws none, once its temporary file has grown (an unnamed
        // file shows nowhere else).
        const auto writing = [&] {
            const bool drawn = qdx.ReadErrorsUntil("\rExtracting ", 2);
            return UnderEmulator() ? HoldsPartialFile(s / "out") : drawn;
        };
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!writing() && qdx.Running() && std::chrono::steady_clock::now() < giveUp) {
        }
        ASSERT_TRUE(qdx.Running()) << "the extraction ended before the large file";
        ASSERT_TRUE(qdx.Signal(signal));
        RunResult run = qdx.Finish(30000);

        if (UnderEmulator()) {
            EXPECT_EQ(run.Status, testsupport::ExitCode(static_cast<int>(0xC000013Au)));
        } else {
            EXPECT_EQ(qdx.EndingSignal(), signal) << "status " << run.Status;
        }
        EXPECT_EQ(s.Tree("out"), (std::vector<std::string>{"CINEMATICS", "CINEMATICS/T", "DATA",
                                                           "DATA/SMALL.INI"}))
            << run.Output;
        EXPECT_TRUE(HasLine(run, "extracted: DATA\\SMALL.INI (5 bytes)")) << run.Output;
        ASSERT_FALSE(run.Lines.empty());
        EXPECT_EQ(run.Lines.back(), "1 file extracted to out, interrupted");
        if (UnderEmulator()) {
            continue; // the emulator's console is not a POSIX terminal: no progress line
        }
        // The progress line was drawn and then cleared: its line ends blank.
        const std::string& shown = run.ErrorRaw;
        ASSERT_NE(shown.find("\rExtracting "), std::string::npos) << shown;
        const size_t lastReturn = shown.find_last_of('\r', shown.size() - 2);
        ASSERT_NE(lastReturn, std::string::npos);
        EXPECT_EQ(shown.back(), '\r');
        EXPECT_EQ(shown.find_first_not_of(' ', lastReturn + 1), shown.size() - 1)
            << "the progress line is still on screen: " << shown.substr(lastReturn);
    }
}

} // namespace
} // namespace qdxtest
