#include "seal/PackageSeal.h"

#include "fileio/ByteOrder.h"

#include <cstring>

// Both tables are (37 × n + 5) mod 96: n = 0..31 for the signature and
// n = 32..63 for the value, so they are disjoint and spread over all three words.
const uint8_t SignaturePositions[32] = {5,  42, 79, 20, 57, 94, 35, 72, 13, 50, 87,
                                        28, 65, 6,  43, 80, 21, 58, 95, 36, 73, 14,
                                        51, 88, 29, 66, 7,  44, 81, 22, 59, 0};
const uint8_t ValuePositions[32] = {37, 74, 15, 52, 89, 30, 67, 8,  45, 82, 23, 60, 1,  38, 75, 16,
                                    53, 90, 31, 68, 9,  46, 83, 24, 61, 2,  39, 76, 17, 54, 91, 32};

void SetSealBit(SealField& seal, int position, uint32_t value, int bit) {
    uint32_t mask = uint32_t{1} << (position % 32);
    uint32_t& word = seal.Words[position / 32];
    if ((value >> bit) & 1u) {
        word |= mask;
    } else {
        word &= ~mask;
    }
    seal.Used[position] = true;
}

int HighestBit(uint32_t value) {
    int highest = 0;
    for (int k = 0; k < 32; ++k) {
        if ((value >> k) & 1u) {
            highest = k;
        }
    }
    return highest;
}

SealWords ComputeSeal(uint32_t signature, uint32_t u, const std::function<uint32_t()>& filler) {
    SealField seal{};
    for (int i = 0; i < 32; ++i) {
        SetSealBit(seal, SignaturePositions[i], signature, i);
    }
    int width = HighestBit(u);
    for (int i = 0; i <= width; ++i) {
        SetSealBit(seal, ValuePositions[i], u, i);
    }
    for (int p = 0; p < kSealPositions; ++p) {
        if (!seal.Used[p]) {
            SetSealBit(seal, p, filler(), 0);
        }
    }
    return SealWords{static_cast<uint32_t>(width), {seal.Words[0], seal.Words[1], seal.Words[2]}};
}

SealWords SealFromClock(uint32_t now) {
    SealRandomSeed(static_cast<int32_t>(now));
    uint32_t u = SealRandomNext();
    return ComputeSeal(kSealSignature, u, [] { return SealRandomNext(); });
}

// The bytes are XORed eight at a time in four independent lanes, which the
// compiler can widen further; XOR works on each byte position alone, so
// folding the lanes' bytes at the end gives the words' XOR whatever the
// host's byte order.
uint32_t XorOfWords(const uint8_t* bytes, size_t count) {
    uint64_t lanes[4] = {0, 0, 0, 0};
    size_t n = 0;
    for (; n + 32 <= count; n += 32) {
        for (int lane = 0; lane < 4; ++lane) {
            uint64_t word;
            std::memcpy(&word, bytes + n + 8 * lane, sizeof word);
            lanes[lane] ^= word;
        }
    }
    for (; n + 8 <= count; n += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + n, sizeof word);
        lanes[0] ^= word;
    }
    const uint64_t wide = lanes[0] ^ lanes[1] ^ lanes[2] ^ lanes[3];
    uint8_t folded[8];
    std::memcpy(folded, &wide, sizeof folded);
    uint32_t sum = GetLE32(folded) ^ GetLE32(folded + 4);
    for (; n + 4 <= count; n += 4) {
        sum ^= GetLE32(bytes + n);
    }
    return sum;
}
