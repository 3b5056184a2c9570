#include "e2e/GameFolder.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

TEST(Arguments, NoArgumentsPrintsUsageAndCountError) {
    GameFolder game;
    RunResult run = game.Run({});
    EXPECT_EQ(run.Status, Seen(55));
    std::vector<std::string> rest = AfterUsage(run);
    EXPECT_EQ(rest, (std::vector<std::string>{"Incorrect number of parameters, check syntax",
                                              "Press Enter to continue."}));
}

} // namespace
} // namespace e2e
