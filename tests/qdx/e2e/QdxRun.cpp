/*
 * Turns a tool's name and arguments into a finished process run, and supplies the game folders and
 * bytes that such runs work on. Environment variables pick the tools and the emulator. An argument
 * vector passes through WithRunner and then testsupport::RunProgram, which gets the working folder
 * and the extra settings. Scratch::Qdx adds one step, handing the output to KeepDocument, so a run
 * made with RunIn directly leaves no document behind.
 */
#include "qdx/e2e/QdxRun.h"

#include "qdx/MiniPackage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace qdxtest {

namespace {

// A variable that is set but empty counts as not set, so OLVEX_RUNNER= means no emulator.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

// Puts the emulator in front only of a program whose name ends in .exe, in lower case; native
// programs run directly even when OLVEX_RUNNER is set. argv must hold the program, since at(0)
// throws on an empty vector.
std::vector<std::string> WithRunner(const std::vector<std::string>& argv) {
    std::vector<std::string> full;
    const std::string& program = argv.at(0);
    std::string runner = EnvOr("OLVEX_RUNNER", "");
    // The size test comes first because size() - 4 would wrap around for a shorter name.
    if (!runner.empty() && program.size() > 4 &&
        program.compare(program.size() - 4, 4, ".exe") == 0) {
        full.push_back(runner);
    }
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

} // namespace

bool UnderEmulator() {
    return !EnvOr("OLVEX_RUNNER", "").empty();
}

std::string QdxExe() {
    return EnvOr("OLVEX_QDX_EXE", OLVEX_QDX_NATIVE);
}
std::string CampaignExe() {
    return EnvOr("OLVEX_EXE", OLVEX_CAMPAIGN_NATIVE);
}
// Ignores OLVEX_QDX_EXE, unlike QdxExe.
std::string NativeQdxExe() {
    return OLVEX_QDX_NATIVE;
}

RunResult RunIn(const fs::path& folder, const std::vector<std::string>& argv,
                const std::vector<std::string>& environment) {
    testsupport::RunOptions options;
    options.Errors = testsupport::RunOptions::ErrorOutput::Pipe;
    options.Environment = environment;
    return testsupport::RunProgram(WithRunner(argv), folder, options);
}

RunResult RunWithTerminal(const fs::path& folder, const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment) {
    testsupport::RunOptions options;
    options.Errors = testsupport::RunOptions::ErrorOutput::Terminal;
    options.Environment = environment;
    return testsupport::RunProgram(WithRunner(argv), folder, options);
}

void KeepDocument(const std::vector<std::string>& args, int status, const std::string& output) {
    const std::string folder = EnvOr("OLVEX_JSON_DOCUMENTS", "");
    const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
    // Runs that end before their document (statuses 2 and 4 to 6) print none.
    if (folder.empty() || !json || output.empty() || (status != 0 && status != 1 && status != 3)) {
        return;
    }
    // Counts over the whole process, so several runs in one test get different file names.
    static int kept = 0;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test == nullptr ? "outside-a-test"
                                       : std::string(test->test_suite_name()) + "." + test->name();
    // Names of parameterized tests contain '/', which would otherwise be taken for a folder.
    std::replace(name.begin(), name.end(), '/', '_');
    // A folder that cannot be made is not reported here; the flush below then fails and tells it.
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    std::ofstream out(fs::path(folder) / (name + "-" + std::to_string(++kept) + ".json"),
                      std::ios::binary);
    out << output;
    EXPECT_TRUE(out.flush()) << "the document cannot be kept in " << folder;
}

RunResult Scratch::Qdx(const std::vector<std::string>& args,
                       const std::vector<std::string>& environment) const {
    std::vector<std::string> argv = {QdxExe()};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult run = RunIn(Path(), argv, environment);
    KeepDocument(args, run.Status, run.Raw);
    return run;
}

std::string Scratch::Pack(const std::string& game, const std::string& code,
                          const std::string& version, const std::string& name,
                          const std::vector<std::string>& environment) const {
    std::vector<std::string> argv = {CampaignExe(), code, version};
    // The tool takes the campaign's name as separate words: "Harbor Revolt" becomes two arguments,
    // while the returned path keeps the name whole.
    std::istringstream words(name);
    for (std::string word; words >> word;) {
        argv.push_back(word);
    }
    RunResult run = RunIn(Path() / game, argv, environment);
    // A failed build is recorded without ending the test, so callers have to check for the empty
    // path.
    EXPECT_EQ(run.Status, 0) << run.Output;
    if (run.Status != 0) {
        return std::string();
    }
    return game + "/" + name + ".QDX";
}

HandMade ChunkedCampaign() {
    return {"files of several chunks, alignment and skipped files",
            {{"Data/CampaignData/Tide.ini", "[campaign]\r\n"},
             {"Audio/Tide/big.dat", Noise(5000001, 1)},
             {"Voice/Tide/a.dat", Noise(4096, 2)},
             {"Maps/Tide/Big Map.qdm", Noise(12000000, 3)},
             {"Maps/Tide/Old/x.qdm", "old"},
             {"Maps/Tide/notes.dat", "not a map"},
             {"Audio/Tide/skip.qdw", "w"},
             {"Audio/Tide/readme.txt", "t"}}};
}

std::vector<HandMade> HandMadeCampaigns() {
    const std::string ini = "Data/CampaignData/Tide.ini";
    return {
        {"a settings file of one byte", {{ini, "x"}}},
        {"an empty settings file", {{ini, ""}}},
        ChunkedCampaign(),
        {"sounds and sprites",
         {{ini, "s"},
          {"Audio/Tide/theme.wav", TestData("sounds/pcm16.wav")},
          {"Audio/Tide/Music/six.Wav", TestData("sounds/pcm24_6ch.wav")},
          {"Voice/Tide/ulaw.wav", TestData("sounds/ulaw.wav")},
          {"Voice/Tide/Lines/Deep/adpcm.WAV", TestData("sounds/ima_adpcm.wav")},
          {"Audio/Tide/noise.wav", "not a sound file at all"},
          {"Cinematics/Tide/ship.qdr", TestSprite()},
          {"Cinematics/Tide/bad.qdr", "no form here"},
          {"Cinematics/Tide/intro.bik", "BIKi-movie"}}},
    };
}

void WriteGame(const Scratch& scratch, const std::string& game, const HandMade& campaign) {
    // Makes the game folder even for a campaign without files.
    fs::create_directories(scratch / game);
    for (const auto& [path, bytes] : campaign.Files) {
        scratch.Write(game + "/" + path, bytes);
    }
}

void CopyExampleGame(const Scratch& scratch, const std::string& game) {
    // Without the recursive option only the files at the top would be copied. A file that already
    // exists at the target makes the copy throw.
    fs::copy(fs::path(OLVEX_EXAMPLES) / "game", scratch / game, fs::copy_options::recursive);
}

std::string TestData(const std::string& relative) {
    return testsupport::ReadTestData(relative);
}

std::string Noise(size_t size, uint8_t seed) {
    std::string bytes(size, '\0');
    // The same seed gives the same bytes on every run, and a shorter size gives the start of a
    // longer one.
    uint32_t x = 0x9E3779B9u ^ seed;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat quickly: the lowest
        // byte would come round every 256 steps.
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

std::string Grouped(uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (size_t k = 0; k < digits.size(); ++k) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three. For 1234567 that is k = 1 (6 left) and k = 4 (3 left). k > 0 keeps 123456 from
        // starting with a comma.
        if (k > 0 && (digits.size() - k) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[k];
    }
    return grouped;
}

nlohmann::json Parse(const RunResult& run) {
    try {
        return nlohmann::json::parse(run.Raw);
    } catch (const nlohmann::json::exception& e) {
        // Records the failure without throwing, so the test goes on with the null document.
        ADD_FAILURE() << e.what() << "\n" << run.Raw;
        return nlohmann::json();
    }
}

} // namespace qdxtest
