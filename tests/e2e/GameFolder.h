// A temporary game folder in which the real executable runs: the executable
// is OLVEX_EXE, run by OLVEX_RUNNER when that names an emulator.
#pragma once

#include "support/ProcessRun.h"
#include "support/TempFolder.h"

#include <string>
#include <vector>

namespace e2e {

using testsupport::RunResult;

// True when the executable under test is the Windows one, run by an emulator.
bool UnderEmulator();
// The executable under test.
std::string Executable();

// The command line that runs the executable under test with the arguments:
// the emulator first when there is one.
std::vector<std::string> ToolCommand(const std::vector<std::string>& args);

// The 20 lines that every run prints first. Line 2 carries the build stamp,
// so it is compared by its prefix "Compiled - ".
const std::vector<std::string>& UsageLines();
// Checks that the output starts with the usage text; returns the lines after it.
std::vector<std::string> AfterUsage(const RunResult& result);

// A file that the file system reports as longer than what reading it
// yields: a kernel attribute file, 4096 bytes by its length, a line by its
// content. Packed through a link, it is a file that has shrunk between the
// scan and the staging of its bytes. Empty when the system has none.
std::string ShortReadSource();

class GameFolder : public testsupport::TempFolder {
  public:
    GameFolder() : TempFolder(Current::Keep) {}

    // Runs the tool in the game folder with the given arguments and no input.
    RunResult Run(const std::vector<std::string>& args) const;
};

} // namespace e2e
