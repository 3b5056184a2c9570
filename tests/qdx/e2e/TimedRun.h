// Runs a tool with a time limit, for inputs on which a tool may never end:
// a program still running at the limit is killed with everything it
// started, and the test goes on with the next input.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace qdxtest {

struct TimedResult {
    int Status = -1;       // as a POSIX parent sees it (low 8 bits, 128 + a signal)
    bool TimedOut = false; // killed at the limit
    double Seconds = 0;    // how long it ran
    std::string Output;    // standard output, carriage returns removed
    std::string Error;     // standard error, carriage returns removed
    size_t Dropped = 0;    // bytes of output past the kept amount, not kept
};

// Runs a command line in a folder with no input, under the emulator when the
// program is a Windows one (as RunIn does). The program runs in a process
// group of its own, which is killed when it has not ended within the given
// seconds. Of each stream the first 16 MiB are kept.
TimedResult RunTimed(const std::filesystem::path& folder, const std::vector<std::string>& argv,
                     double seconds);

} // namespace qdxtest
