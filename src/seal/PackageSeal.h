// The package seal: a 96-bit field that hides a fixed signature and a random
// value among random filler bits, and the XOR of words from which the
// package's checksum is made. Pure computation: storing the seal in a
// package is the builder's (builder/SealWriter.h).
#pragma once

#include "seal/SealRandom.h"

#include <cstddef>
#include <cstdint>
#include <functional>

constexpr int kSealPositions = 96;
// The signature that every package carries in its seal field.
constexpr uint32_t kSealSignature = 0x9E3D51A7;

// Entry i: where bit i of the signature goes.
extern const uint8_t SignaturePositions[32];
// Entry i: where bit i of the random value goes.
extern const uint8_t ValuePositions[32];

// Position p is bit (p mod 32) of word (p div 32).
struct SealField {
    uint32_t Words[3];
    bool Used[kSealPositions];
};

// Sets position p of the field to bit k of value and marks p as used.
void SetSealBit(SealField& seal, int position, uint32_t value, int bit);
// The index of the highest set bit; 0 when none (or only bit 0) is set.
int HighestBit(uint32_t value);

// The four seal values that the header stores.
struct SealWords {
    uint32_t Width;    // SealWidth: HighestBit of the random value
    uint32_t Words[3]; // the seal field
};

// Places the signature and bits 0..HighestBit(u) of u, then gives every free
// position, in ascending order, the lowest bit of one filler draw.
SealWords ComputeSeal(uint32_t signature, uint32_t u, const std::function<uint32_t()>& filler);
// Re-seeds the program's random source with the time, draws u and fills the
// rest from the same source.
SealWords SealFromClock(uint32_t now);

// The XOR of the little-endian 32-bit words of count bytes; bytes after the
// last whole word are left out.
uint32_t XorOfWords(const uint8_t* bytes, size_t count);
