// The seal's random source: an R250 shift-register generator whose table is
// filled from a linear congruential generator.
#pragma once

#include <cstdint>

struct SealRandomState {
    uint32_t Words[250];
    uint8_t NextIndex[250];
    int32_t Cur;
    int32_t Tap;

    // Seeds the table from the fixed seed.
    SealRandomState();
};

// The program's one random source (created at start-up, see ProgramObjects.cpp).
extern SealRandomState gSealRandom;

void SealRandomSeed(int32_t seed);
uint32_t SealRandomNext();
