// Runs the real executables for the end-to-end tests: Olvex_qdx (or the
// Windows one, OLVEX_QDX_EXE) and Olvex_campaign (OLVEX_EXE) to make
// packages, with OLVEX_RUNNER as the emulator when it is set. Each test works
// in a temporary folder of its own.
#pragma once

#include "support/ProcessRun.h"
#include "support/TempFolder.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qdxtest {

// Standard output and standard error both kept, and the peak memory.
using testsupport::RunResult;

// True when the executables under test are the Windows ones.
bool UnderEmulator();

// Runs a program (with the emulator when it is a Windows one) in a folder,
// keeping its standard error. environment: extra NAME=VALUE settings.
RunResult RunIn(const std::filesystem::path& folder, const std::vector<std::string>& argv,
                const std::vector<std::string>& environment = {});
// The same, with standard error on a pseudo-terminal.
RunResult RunWithTerminal(const std::filesystem::path& folder, const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment = {});

// Keeps the document that a run of Olvex_qdx with these arguments printed
// (when they hold --json and it printed one) in the folder that
// OLVEX_JSON_DOCUMENTS names, for the check against the schema; nothing
// when the variable is not set.
void KeepDocument(const std::vector<std::string>& args, int status, const std::string& output);

// The document on a run's standard output; a failure names what did not
// parse, and the document is then null.
nlohmann::json Parse(const RunResult& run);

// The executables under test, and the native Olvex_qdx.
std::string QdxExe();
std::string CampaignExe();
std::string NativeQdxExe();

// A temporary folder that the tools run in; the test's current folder stays.
class Scratch : public testsupport::TempFolder {
  public:
    Scratch() : TempFolder(Current::Keep) {}

    std::filesystem::path operator/(const std::string& relative) const { return Path() / relative; }

    // Olvex_qdx with these arguments, run in the folder; its document is
    // kept (KeepDocument).
    RunResult Qdx(const std::vector<std::string>& args,
                  const std::vector<std::string>& environment = {}) const;
    // Builds a campaign with Olvex_campaign in a game folder below this one,
    // with extra NAME=VALUE settings in its environment; returns the
    // package's path relative to this folder ("" on failure).
    std::string Pack(const std::string& game, const std::string& code, const std::string& version,
                     const std::string& name,
                     const std::vector<std::string>& environment = {}) const;
};

// The campaigns that the packer's tests build, beside the bundled example:
// files below the game folder, '/' between folders.
struct HandMade {
    const char* What;
    std::vector<std::pair<std::string, std::string>> Files;
};
// All of them are named "Tide" (code Zq, version 2.10.3).
std::vector<HandMade> HandMadeCampaigns();
// One with files of several chunks: 17 MB of data.
HandMade ChunkedCampaign();
void WriteGame(const Scratch& scratch, const std::string& game, const HandMade& campaign);
// The bundled example game folder copied below the scratch folder.
void CopyExampleGame(const Scratch& scratch, const std::string& game);

// A file of the committed test data.
std::string TestData(const std::string& relative);

// A count as the companion's text shows it: 1,234,567.
std::string Grouped(uint64_t count);
// Deterministic bytes.
std::string Noise(size_t size, uint8_t seed);

} // namespace qdxtest
