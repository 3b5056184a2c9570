// The seal's random source: an R250 shift-register generator whose table is
// filled from a linear congruential generator.
#pragma once

#include <cstdint>

// The tool's own fixed seed: mixed into every seed value, and the start-up seed.
constexpr uint32_t kSealFixedSeed = 0x6D2B79F5;

struct SealRandomState {
    uint32_t Words[250];
    uint8_t NextIndex[250];
    int32_t Cur;
    int32_t Tap;

    // Seeds the table from the fixed seed.
    SealRandomState();
};

// The generator that fills the table: State = State * 1103515245 + 12345; its
// output is bits 16..47 of the exact 64-bit result.
struct SeedLcg {
    uint32_t State;
};

// The starting State for a seed value: never 0.
uint32_t SeedLcgMix(int32_t value);
// One step: advances the State and returns the output.
uint32_t SeedLcgStep(SeedLcg& lcg);
// Fills a table from a seeding generator: every word a non-zero output,
// Cur 0 and Tap 103.
void SealRandomFill(SealRandomState& state, SeedLcg lcg);

// Makes state the program's one random source, which SealRandomSeed and
// SealRandomNext() use from then on. The program hands its own down at
// start-up (see ProgramObjects.cpp); until a source is handed down the seal
// uses one of its own, made at the first draw with the start-up seed.
void SealRandomUse(SealRandomState& state);

// Re-seeds the program's source; the previous state is discarded.
void SealRandomSeed(int32_t seed);
// One draw of the program's source.
uint32_t SealRandomNext();
// One draw of a given source.
uint32_t SealRandomNext(SealRandomState& state);
