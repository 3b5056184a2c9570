/*
 * Sends reports at different levels and reads back what DiagRecorded holds afterwards. That state
 * is shared by the whole process and outlives a single test, so each test first makes the reports
 * it depends on. The fatal path ends the process and is therefore run in a child by the death
 * test.
 */
#include "console/DiagChannel.h"

#include "support/ExitStatus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string CurrentLine() {
    return DiagRecorded().CurrentLine;
}
std::string LastError() {
    return DiagRecorded().LastError;
}

TEST(DiagChannel, LevelsDecideWhatIsRecorded) {
    // Level 5 sets both the current line and the last error, which gives the checks below a known
    // text to find unchanged.
    DiagReport(4, OLVEX_HERE, "start %d", 1);
    DiagReport(5, OLVEX_HERE, "keep me");
    EXPECT_EQ(LastError(), "keep me\n");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    DiagReport(0, OLVEX_HERE, "below the threshold");
    EXPECT_EQ(CurrentLine(), "keep me\n");
    DiagReport(4, OLVEX_HERE, nullptr);
    DiagReport(4, OLVEX_HERE, "%s", "");
    EXPECT_EQ(CurrentLine(), "\n") << "an empty text from a non-empty format is recorded";
    // Level 0 is left out because it is not recorded, and level 5 because it would replace the
    // last error being watched.
    for (int level : {1, 2, 3, 4, 6, 7}) {
        DiagReport(level, OLVEX_HERE, "level %d", level);
        EXPECT_EQ(CurrentLine(), "level " + std::to_string(level) + "\n");
        EXPECT_EQ(LastError(), "keep me\n") << "only level 5 fills the last error";
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(DiagChannel, TagsOfTheLevels) {
    const char* expected[] = {"INFO", "INFO", "DBUG", "NOTE", "FATL",
                              "FATL", "LOGO", "FATL", "FATL"};
    for (int level = 0; level <= 8; ++level) {
        EXPECT_STREQ(DiagTag(level), expected[level]) << level;
    }
}

TEST(DiagChannel, LongTextIsCutTo255Characters) {
    std::string text(400, 'z');
    DiagReport(4, OLVEX_HERE, "%s", text.c_str());
    // The added newline comes on top of the 255 characters.
    EXPECT_EQ(CurrentLine(), std::string(255, 'z') + "\n");
}

TEST(DiagChannel, LockIsFreeAfterEveryRecord) {
    DiagReport(4, OLVEX_HERE, "x");
    EXPECT_EQ(DiagRecorded().Lock.HolderId(), 0u);
}

TEST(DiagChannelDeathTest, FatalEndsSilentlyWith999) {
    // The pattern is matched against the child's standard error, so "^$" demands that nothing was
    // written there, with or without a message.
    EXPECT_EXIT(DiagFatal(OLVEX_HERE, nullptr), testing::ExitedWithCode(testsupport::ExitCode(999)),
                "^$");
    EXPECT_EXIT(DiagFatal(OLVEX_HERE, "%s name too long (%d chars max)", "X", 80),
                testing::ExitedWithCode(testsupport::ExitCode(999)), "^$");
}

} // namespace
