/*
 * Compares the status CheckVersionText returns for each text in a table with the expected one.
 */
#include "catalog/CampaignArguments.h"

#include <gtest/gtest.h>

namespace {

TEST(CheckVersionText, StatusOfEachForm) {
    struct Case {
        const char* Version;
        int Status;
    };
    // Some texts have two faults and fix which one wins: "1..a" gives 60, not 58.
    const Case cases[] = {
        {"1.2.0.4", 0},       {"2.10.3", 0},      {"1.2", 0},   {"1.", 0},
        {"1.2.", 0},          {"123456789.1", 0}, {"1", 59},    {"", 59},
        {"1.2.3.4.5", 59},    {"1..2", 60},       {".1", 60},   {"1..a", 60},
        {"1.2a", 58},         {"a.1", 58},        {"1.-2", 58}, {"1234567890.1", 57},
        {"abcdefghijkl", 57},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckVersionText(c.Version), c.Status) << c.Version;
    }
}

} // namespace
