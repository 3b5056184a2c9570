// The exit status that a parent process sees, in a death test or when the
// end-to-end tests run the tool: a Windows parent gets it whole, a POSIX
// parent its low 8 bits.
#pragma once

namespace testsupport {

constexpr int ExitCode(int status) {
#if defined(_WIN32)
    return status;
#else
    return status & 0xFF;
#endif
}

} // namespace testsupport
