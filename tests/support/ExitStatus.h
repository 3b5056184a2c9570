// The exit-status predicate for death tests of code that ends the process.
#pragma once

#include <gtest/gtest.h>

namespace testsupport {

// A POSIX parent sees only the low 8 bits of an exit status (677 arrives as
// 165); a Windows parent sees all of it. This predicate expects what the
// platform's parent sees, so the same EXPECT_EXIT holds on both builds:
//   EXPECT_EXIT(Fail(677), testsupport::ExitedWithStatus(677), "");
inline testing::ExitedWithCode ExitedWithStatus(int status) {
#ifdef _WIN32
    return testing::ExitedWithCode(status);
#else
    return testing::ExitedWithCode(status & 0xFF);
#endif
}

} // namespace testsupport
