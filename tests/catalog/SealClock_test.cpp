/*
 * Checks how the text of SOURCE_DATE_EPOCH picks the clock: unset or empty text selects the time
 * of day, plain digits up to 4294967295 fix the seconds, and signs, blanks, other characters or
 * larger numbers are refused.
 */
#include "catalog/SealClock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ClockCase {
    const char* Text; // SOURCE_DATE_EPOCH; null: unset
    SealClock::Kind Source;
    uint32_t Seconds;
};

TEST(SealClock, TakesDecimalSecondsThatFitIn32Bits) {
    const ClockCase cases[] = {
        {nullptr, SealClock::kTimeOfDay, 0},
        {"", SealClock::kTimeOfDay, 0},
        {"0", SealClock::kFixed, 0},
        {"1712345678", SealClock::kFixed, 1712345678u},
        {"0001712345678", SealClock::kFixed, 1712345678u},
        {"4294967295", SealClock::kFixed, 4294967295u},
        {"4294967296", SealClock::kRefused, 0},
        {"18446744073709551617", SealClock::kRefused, 0}, // wraps a 64-bit count to 1
        {"99999999999999999999999999999999", SealClock::kRefused, 0},
        {"-1", SealClock::kRefused, 0},
        {"+5", SealClock::kRefused, 0},
        {" 5", SealClock::kRefused, 0},
        {"5 ", SealClock::kRefused, 0},
        {"5\n", SealClock::kRefused, 0},
        {"1.5", SealClock::kRefused, 0},
        {"0x10", SealClock::kRefused, 0},
        {"1e9", SealClock::kRefused, 0},
        {"yesterday", SealClock::kRefused, 0},
    };
    for (const ClockCase& c : cases) {
        // A null pointer cannot go into a std::string, so it gets its own label; the quotes make
        // blanks at either end visible.
        const std::string shown = c.Text == nullptr ? "(unset)" : '"' + std::string(c.Text) + '"';
        const SealClock clock = SealClockFrom(c.Text);
        EXPECT_EQ(clock.Source, c.Source) << shown;
        // Seconds is compared for a fixed clock alone; the 0 in the other rows is just a filler.
        if (c.Source == SealClock::kFixed) {
            EXPECT_EQ(clock.Seconds, c.Seconds) << shown;
        }
    }
}

} // namespace
