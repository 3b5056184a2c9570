// Runs the real executables for the end-to-end tests: Olvex_qdx (or the
// Windows one, OLVEX_QDX_EXE) and Olvex_campaign (OLVEX_EXE) to make
// packages, with OLVEX_RUNNER as the emulator when it is set. Each test works
// in a temporary folder of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qdxtest {

struct RunResult {
    int Status = -1;
    std::string Raw;                // standard output as the program wrote it
    std::string Out;                // standard output, carriage returns removed
    std::string Err;                // standard error, carriage returns removed
    std::vector<std::string> Lines; // standard output split into lines
    long MaxResidentKiB = 0;        // the child's peak memory
};

// True when the executables under test are the Windows ones.
bool UnderEmulator();

// Runs a program (with the emulator when it is a Windows one) in a folder.
// environment: extra NAME=VALUE settings.
RunResult RunIn(const std::filesystem::path& folder, const std::vector<std::string>& argv,
                const std::vector<std::string>& environment = {});
// The same, with standard error on a pseudo-terminal.
RunResult RunWithTerminal(const std::filesystem::path& folder,
                          const std::vector<std::string>& argv);

// The executables under test, and the native Olvex_qdx.
std::string QdxExe();
std::string CampaignExe();
std::string NativeQdxExe();

class Scratch {
  public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::filesystem::path& Root() const { return RootPath; }
    std::filesystem::path operator/(const std::string& relative) const {
        return RootPath / relative;
    }

    // Files relative to the folder, '/' between folders; folders are created.
    void Write(const std::string& relative, const std::string& bytes) const;
    std::string Read(const std::string& relative) const;
    // Every entry below a folder (relative, '/' between folders), sorted;
    // links are listed, not followed.
    std::vector<std::string> Tree(const std::string& relative = "") const;

    // Olvex_qdx with these arguments, run in the folder.
    RunResult Qdx(const std::vector<std::string>& args,
                  const std::vector<std::string>& environment = {}) const;
    // Builds a campaign with Olvex_campaign in a game folder below this one;
    // returns the package's path relative to this folder ("" on failure).
    std::string Pack(const std::string& game, const std::string& code, const std::string& version,
                     const std::string& name) const;

  private:
    std::filesystem::path RootPath;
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
// Deterministic bytes.
std::string Noise(size_t size, uint8_t seed);

} // namespace qdxtest
