// Runs another program and collects what it prints (POSIX only).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
    int Status = -1;                // as a POSIX parent sees it (low 8 bits)
    std::string Output;             // standard output, carriage returns removed
    std::vector<std::string> Lines; // standard output split into lines
};

// Runs a command line (program and arguments, the program looked up on the
// PATH) in a folder, with no input; its error output is dropped.
RunResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder);

// The status of a child from its wait status: the exit status, or 128 plus
// the number of the signal that ended it.
int StatusOfWait(int waitStatus);

} // namespace testsupport
