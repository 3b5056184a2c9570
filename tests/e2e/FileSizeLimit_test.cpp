// A build under a file-size limit (ulimit -f): a write past the limit fails
// as a write to a full disk does, with the report, the clean-up and 873,
// instead of the system ending the tool with its files left behind.
#include "e2e/GameFolder.h"
#include "support/ExitStatus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {
namespace {

TEST(FileSizeLimit, AWritePastTheLimitFailsAsOnAFullDisk) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "a file-size limit is the Linux build's";
    }
    // 100 small files staged back to back, but 2048 bytes each in the layout
    // file: a limit between the two sizes lets the staging file through and
    // stops the layout file.
    GameFolder game;
    game.Write("Data/CampaignData/Harbor Revolt.ini", "[campaign]");
    for (int n = 0; n < 100; ++n) {
        game.Write("Voice/Harbor Revolt/L" + std::to_string(n) + ".DAT", std::string(1000, 'v'));
    }
    struct Case {
        uint64_t Limit;
        const char* File;
    };
    const Case cases[] = {
        {64 * 1024, "Olvex_campaign_temp_file.bin"},
        {150 * 1024, "Olvex_campaign_temp_file.tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        std::vector<std::string> command = {"prlimit", "--fsize=" + std::to_string(c.Limit)};
        for (const std::string& part : ToolCommand({"HR", "1.2", "Harbor", "Revolt"})) {
            command.push_back(part);
        }
        const RunResult run = testsupport::RunProgram(command, game.Path());
        EXPECT_EQ(run.Status, testsupport::ExitCode(873)) << run.Output;
        ASSERT_GE(run.Lines.size(), 3u) << run.Output;
        EXPECT_EQ(run.Lines[run.Lines.size() - 3],
                  std::string("Error writing to ") + c.File + ", check disc space.");
        EXPECT_EQ(run.Lines[run.Lines.size() - 2].rfind("Current drive has ", 0), 0u) << run.Output;
        EXPECT_EQ(run.Lines.back().rfind("The build needs ", 0), 0u) << run.Lines.back();
        EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Data", "Voice"}));
    }
}

} // namespace
} // namespace e2e
