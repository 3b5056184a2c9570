// Tests that need root, to mount a file system, skip where they cannot run.
// Where the environment says that they must run (OLVEX_REQUIRE_ROOT_TESTS=1,
// which CI sets, as CI runs as root), a skip would pass a check that never
// ran, so it fails instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

inline bool RootTestsRequired() {
    const char* value = std::getenv("OLVEX_REQUIRE_ROOT_TESTS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

} // namespace testsupport

// Skips the test with the reason, or fails it with the reason where root
// tests are required. Returns from the test body either way.
#define OLVEX_SKIP_OR_FAIL(why)                                                                    \
    do {                                                                                           \
        if (::testsupport::RootTestsRequired()) {                                                  \
            GTEST_FAIL() << (why) << " (OLVEX_REQUIRE_ROOT_TESTS=1: this test must run here)";     \
        }                                                                                          \
        GTEST_SKIP() << (why);                                                                     \
    } while (false)
