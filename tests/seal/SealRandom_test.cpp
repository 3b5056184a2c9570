#include "seal/SealRandom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(SeedLcg, StepVectors) {
    struct Case {
        uint32_t State, NextState, Output;
    };
    const Case cases[] = {
        {1, 0x41C67EA6u, 0x000041C6u},
        // The output's high half carries the product's high word and the carry.
        {0xFFFFFFFFu, 0xBE39E1CCu, 0x4E6CBE39u},
        {0, 12345u, 0},
    };
    for (const Case& c : cases) {
        SeedLcg lcg{c.State};
        EXPECT_EQ(SeedLcgStep(lcg), c.Output) << c.State;
        EXPECT_EQ(lcg.State, c.NextState) << c.State;
    }
}

TEST(SeedLcg, MixingNeverGivesZero) {
    EXPECT_EQ(SeedLcgMix(0), kSealFixedSeed);
    // The low half is also OR-ed into the high half before the XOR.
    EXPECT_EQ(SeedLcgMix(0x00010002), 0x00030002u ^ kSealFixedSeed);
    EXPECT_EQ(SeedLcgMix(-1), 0xFFFFFFFFu ^ kSealFixedSeed);
}

// From this State the first output is 0: it must not take a table slot.
TEST(SealRandomFill, ZeroOutputIsDiscarded) {
    SeedLcg probe{0x57A5D43Fu};
    ASSERT_EQ(SeedLcgStep(probe), 0u);
    const uint32_t second = SeedLcgStep(probe);

    SealRandomState state;
    SealRandomFill(state, SeedLcg{0x57A5D43Fu});
    EXPECT_EQ(state.Words[0], second);
    for (int k = 0; k < 250; ++k) {
        EXPECT_NE(state.Words[k], 0u) << k;
        EXPECT_EQ(state.NextIndex[k], (k + 1) % 250) << k;
    }
    EXPECT_EQ(state.Cur, 0);
    EXPECT_EQ(state.Tap, 103);
}

// The draws follow x[n + 250] = x[n] XOR x[n + 103] over the seeded table,
// including the wrap after the 250th draw.
TEST(SealRandom, DrawsFollowTheShiftRegister) {
    SealRandomState state;
    SealRandomFill(state, SeedLcg{SeedLcgMix(1234567)});
    std::vector<uint32_t> x(state.Words, state.Words + 250);
    for (int n = 0; n < 300; ++n) {
        x.push_back(x[n] ^ x[n + 103]);
    }
    for (int n = 0; n < 300; ++n) {
        if (n == 249) {
            EXPECT_EQ(state.Cur, 249);
            EXPECT_EQ(state.Tap, 102);
        }
        ASSERT_EQ(SealRandomNext(state), x[250 + n]) << "draw " << n + 1;
    }
}

TEST(SealRandom, SameSeedSameSequence) {
    SealRandomSeed(1700000000);
    std::vector<uint32_t> first;
    for (int n = 0; n < 260; ++n) {
        first.push_back(SealRandomNext());
    }
    SealRandomNext();
    SealRandomSeed(1700000000);
    for (int n = 0; n < 260; ++n) {
        ASSERT_EQ(SealRandomNext(), first[n]) << n;
    }
    SealRandomSeed(1700000001);
    EXPECT_NE(SealRandomNext(), first[0]);
}

// The program's seeds and draws work on the state handed down, and on no
// other: the seal keeps no copy.
TEST(SealRandom, ProgramDrawsUseTheStateHandedDown) {
    static SealRandomState handed;
    SealRandomUse(handed);
    SealRandomSeed(4242);
    SealRandomState expected;
    SealRandomFill(expected, SeedLcg{SeedLcgMix(4242)});
    ASSERT_EQ(std::memcmp(handed.Words, expected.Words, sizeof expected.Words), 0);
    EXPECT_EQ(SealRandomNext(), SealRandomNext(expected));
    EXPECT_EQ(handed.Cur, expected.Cur);
    EXPECT_EQ(handed.Words[0], expected.Words[0]);
}

TEST(SealRandom, StartUpStateIsTheFixedSeed) {
    SealRandomState startUp;
    SealRandomState seeded;
    SealRandomFill(seeded, SeedLcg{SeedLcgMix(static_cast<int32_t>(kSealFixedSeed))});
    for (int n = 0; n < 300; ++n) {
        ASSERT_EQ(SealRandomNext(startUp), SealRandomNext(seeded)) << n;
    }
}

} // namespace
