// A stream that throws its output away, for the runs whose output no test
// reads.
#pragma once

#include <cstdio>

namespace testsupport {

inline FILE* NullDevice() {
#if defined(_WIN32)
    static FILE* device = std::fopen("NUL", "w");
#else
    static FILE* device = std::fopen("/dev/null", "w");
#endif
    return device;
}

} // namespace testsupport
