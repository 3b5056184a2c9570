#include "builder/PackageBuilder.h"

#include "support/ExitStatus.h"
#include "support/PackageFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(VersionNumberOf, PartsWeighTwoDigitsEach) {
    struct Case {
        const char* Text;
        uint32_t Number;
    };
    const Case cases[] = {
        {"2.10.3", 2100300u},
        {"1.2.0.4", 1020004u},
        {"1.2", 1020000u},
        {"1.2.0", 1020000u},
        {"1.2.0.0", 1020000u},
        {"1.", 1000000u},
        {"1.100", 2000000u},
        {"2.0", 2000000u},
        // Wraps modulo 2^32 rather than failing, also within a part that
        // does not fit an int.
        {"9999.0", 9999u * 1000000u},
        {"9999999999.", 1410065407u * 1000000u},
        {"1.4294967297", 1000000u + 10000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VersionNumberOf(c.Text), c.Number) << c.Text;
    }
}

TEST(FormatFreeSpaceLine, EachFormOfTheCascade) {
    struct Case {
        FreeSpaceAnswers Answers;
        const char* Line;
    };
    const Case cases[] = {
        {{true, true, uint64_t{1} << 32, false, 0, 0, 0},
         "Current drive has more than 4 gigabytes available."},
        {{true, true, 3000000000u, false, 0, 0, 0},
         "Current drive has 3000000000 bytes available."},
        {{true, true, 0, false, 0, 0, 0}, "Current drive has 0 bytes available."},
        // The extended query is missing or fails: the basic one answers,
        // multiplied in 32 bits and without the final period.
        {{false, false, 0, true, 8, 512, 1000}, "Current drive has 4096000 bytes available"},
        {{true, false, 0, true, 8, 4096, 1000000}, "Current drive has 2703228928 bytes available"},
        {{false, false, 0, false, 0, 0, 0}, "Unable to determine free disk space."},
    };
    for (const Case& c : cases) {
        char line[128];
        FormatFreeSpaceLine(c.Answers, line, sizeof line);
        EXPECT_STREQ(line, c.Line);
    }
}

#ifndef _WIN32
// A staging file on a full disk: a small file fits the stream's buffer, so
// the failure shows only when the buffer is written out; a file large enough
// to be shared with its source still ends in the staging file's write failure.
TEST(StageFilesDeathTest, WriteFailureOfStagedBytesIsReported) {
    struct Case {
        const char* Name;
        std::string Bytes;
        const char* Expected; // how the output starts
    };
    const Case cases[] = {
        {"A.INI", "0123456789",
         "Adding 'A.INI' length: 10\n"
         "Error writing to Olvex_campaign_temp_file.bin, check disc space.\n"
         "Current drive has "},
        {"BIG.INI", testsupport::Pattern(300000, 1),
         "Adding 'BIG.INI' length: 300000\n"
         "Error writing to Olvex_campaign_temp_file.bin, check disc space.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        testsupport::TempFolder folder;
        folder.Write(c.Name, c.Bytes);
        PackageBuilder builder;
        builder.GetPatchedFileInfo(c.Name);
        ASSERT_NE(builder.FileList, nullptr);
        builder.Io.StagingFile = std::fopen("/dev/full", "wb+");
        ASSERT_NE(builder.Io.StagingFile, nullptr);
        EXPECT_EXIT(
            {
                // The child's lines go to a file that outlives it.
                std::freopen("out.txt", "w", stdout);
                builder.StageFiles();
            },
            testing::ExitedWithCode(testsupport::ExitCode(873)), "");
        std::string out = folder.Read("out.txt");
        EXPECT_EQ(out.rfind(c.Expected, 0), 0u) << out;
    }
}
#endif

} // namespace
