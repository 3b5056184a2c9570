// The exit status that a death test sees: Windows passes it whole, a POSIX
// parent sees its low 8 bits.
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
