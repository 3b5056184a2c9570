#include "seal/SealRandom.h"

namespace {

constexpr int kWordCount = 250;
constexpr int kTapDistance = 103;

// The source handed down by SealRandomUse; null until then.
constinit SealRandomState* gProgramSource = nullptr;

SealRandomState& ProgramSource() {
    if (gProgramSource == nullptr) {
        static SealRandomState ownSource;
        gProgramSource = &ownSource;
    }
    return *gProgramSource;
}

} // namespace

uint32_t SeedLcgMix(int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    uint32_t w = v | (v << 16);
    // Equal words would XOR to 0, so that case keeps the fixed seed; seed 0 starts from it too.
    return w == kSealFixedSeed ? kSealFixedSeed : (w ^ kSealFixedSeed);
}

uint32_t SeedLcgStep(SeedLcg& lcg) {
    uint64_t t = static_cast<uint64_t>(lcg.State) * 1103515245u + 12345u;
    lcg.State = static_cast<uint32_t>(t);
    return static_cast<uint32_t>(t >> 16);
}

void SealRandomFill(SealRandomState& state, SeedLcg lcg) {
    for (int k = 0; k < kWordCount; ++k) {
        uint32_t word;
        do {
            word = SeedLcgStep(lcg);
        } while (word == 0);
        state.Words[k] = word;
        state.NextIndex[k] = static_cast<uint8_t>((k + 1) % kWordCount);
    }
    state.Cur = 0;
    state.Tap = kTapDistance;
}

SealRandomState::SealRandomState() : Words{}, NextIndex{}, Cur(0), Tap(kTapDistance) {
    SealRandomFill(*this, SeedLcg{SeedLcgMix(static_cast<int32_t>(kSealFixedSeed))});
}

uint32_t SealRandomNext(SealRandomState& state) {
    // Tap runs 103 entries ahead of Cur, so the oldest word meets the one from 147 draws ago, and
    // the result replaces the oldest.
    uint32_t r = state.Words[state.Cur] ^ state.Words[state.Tap];
    state.Words[state.Cur] = r;
    state.Cur = state.NextIndex[state.Cur];
    state.Tap = state.NextIndex[state.Tap];
    return r;
}

void SealRandomUse(SealRandomState& state) {
    gProgramSource = &state;
}

void SealRandomSeed(int32_t seed) {
    SealRandomFill(ProgramSource(), SeedLcg{SeedLcgMix(seed)});
}

uint32_t SealRandomNext() {
    return SealRandomNext(ProgramSource());
}
