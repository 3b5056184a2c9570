#include "catalog/SealClock.h"

#include <cstdlib>

SealClock SealClockFrom(const char* text) {
    SealClock clock;
    if (text == nullptr || text[0] == '\0') {
        return clock;
    }
    uint64_t seconds = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            clock.Source = SealClock::kRefused;
            return clock;
        }
        seconds = seconds * 10u + static_cast<uint64_t>(*c - '0');
        // Checked at every digit, so that no number of digits can overflow.
        if (seconds > UINT32_MAX) {
            clock.Source = SealClock::kRefused;
            return clock;
        }
    }
    clock.Source = SealClock::kFixed;
    clock.Seconds = static_cast<uint32_t>(seconds);
    return clock;
}

SealClock SealClockFromEnvironment() {
    return SealClockFrom(std::getenv("SOURCE_DATE_EPOCH"));
}
