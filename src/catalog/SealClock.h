// The time the seal is made from. SOURCE_DATE_EPOCH fixes it, so that the
// same folder and arguments give the same package on every run; unset, the
// seal takes the time of day. The packer reads it by these functions, and so
// does the check before packing, which tells of a value that ends the build.
#pragma once

#include <cstdint>

struct SealClock {
    enum Kind {
        kTimeOfDay, // unset (or empty): the clock at the moment of sealing
        kFixed,     // Seconds holds the time to seal with
        kRefused,   // not a decimal number of seconds that fits in 32 bits
    };
    Kind Source = kTimeOfDay;
    uint32_t Seconds = 0;
};

// The seal clock that the text of SOURCE_DATE_EPOCH names; null is unset.
// Only decimal digits are taken (no sign, no spaces), up to 4294967295.
SealClock SealClockFrom(const char* text);

// SealClockFrom of the environment's SOURCE_DATE_EPOCH.
SealClock SealClockFromEnvironment();
