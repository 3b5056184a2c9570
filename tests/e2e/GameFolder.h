// A temporary game folder in which the real executable runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

struct RunResult {
    int Status = -1;                // as a POSIX parent sees it (low 8 bits)
    std::string Output;             // standard output, carriage returns removed
    std::vector<std::string> Lines; // standard output split into lines
};

// The status that a POSIX parent sees for an exit status of the tool.
constexpr int Seen(int status) {
    return status & 0xFF;
}

// True when the executable under test is the Windows one, run by an emulator.
bool UnderEmulator();

// The 20 lines that every run prints first. Line 2 carries the build stamp,
// so it is compared by its prefix "Compiled - ".
const std::vector<std::string>& UsageLines();
// Checks that the output starts with the usage text; returns the lines after it.
std::vector<std::string> AfterUsage(const RunResult& result);

class GameFolder {
  public:
    GameFolder();
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    const std::filesystem::path& Root() const { return RootPath; }

    // Writes a file (folders are created), relative to the game folder, with
    // '/' between folders.
    void Write(const std::string& relative, const std::string& bytes) const;
    void WriteSized(const std::string& relative, size_t size, uint8_t seed = 0) const;
    void MakeFolder(const std::string& relative) const;
    bool Exists(const std::string& relative) const;
    std::string Read(const std::string& relative) const;
    // The names of everything in the top folder, sorted.
    std::vector<std::string> TopEntries() const;

    // Runs the tool in the game folder with the given arguments and no input.
    RunResult Run(const std::vector<std::string>& args) const;

  private:
    std::filesystem::path RootPath;
};

// Runs a command line (program and arguments) in a folder.
RunResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder);

} // namespace e2e
