/*
 * Checks how a 32-bit signature and a value are scattered over the 96 bits of a seal, and how the
 * remaining bits are filled. The position tables are tested first, because the later checks read a
 * seal back through the same tables. ComputeSeal gets a filler source that records its draws, so
 * each bit of the result can be traced to the signature, the value or one draw. SealFromClock is
 * then tested for depending on the given second alone.
 */
#include "seal/PackageSeal.h"

#include <gtest/gtest.h>

#include <set>

namespace {

bool BitAt(const uint32_t words[3], int position) {
    // Position 95 is bit 31 of the third word, and position 8 is bit 8 of the first.
    return (words[position / 32] >> (position % 32)) & 1u;
}

TEST(SealTables, DistinctDisjointAndInRange) {
    std::set<int> seen;
    for (int i = 0; i < 32; ++i) {
        EXPECT_LT(SignaturePositions[i], 96);
        EXPECT_LT(ValuePositions[i], 96);
        seen.insert(SignaturePositions[i]);
        seen.insert(ValuePositions[i]);
    }
    // Two tables of 32 entries give 64 different positions only if no position repeats within a
    // table or between them.
    EXPECT_EQ(seen.size(), 64u);
}

TEST(HighestBit, Values) {
    // Zero gives 0, the same as 1, so a value of zero still takes up one bit in a seal.
    const std::pair<uint32_t, int> cases[] = {
        {0, 0}, {1, 0}, {2, 1}, {3, 1}, {0x00010000u, 16}, {0x80000000u, 31}, {0xFFFFFFFFu, 31}};
    for (auto [value, bit] : cases) {
        EXPECT_EQ(HighestBit(value), bit) << value;
    }
}

TEST(SetSealBit, SetsClearsAndMarks) {
    SealField seal{};
    SetSealBit(seal, 95, 0x80000000u, 31);
    SetSealBit(seal, 8, 1, 0);
    EXPECT_EQ(seal.Words[2], 0x80000000u);
    EXPECT_EQ(seal.Words[0], 0x100u);
    // Bit 0 of this value is clear, so the 1 placed before is removed, while position 8 stays
    // marked as used.
    SetSealBit(seal, 8, 0xFFFFFFFEu, 0); // the last placement wins
    EXPECT_EQ(seal.Words[0], 0u);
    EXPECT_TRUE(seal.Used[95] && seal.Used[8]);
    EXPECT_FALSE(seal.Used[0]);
}

// The seal of a given value: signature and value at their positions, and the
// lowest bit of one filler draw at every free position in ascending order.
TEST(ComputeSeal, SignatureValueAndFiller) {
    const uint32_t values[] = {0, 1, 0x80000000u, 0xDEADBEEFu, 0x00012345u};
    for (uint32_t u : values) {
        SCOPED_TRACE(u);
        std::vector<uint32_t> draws;
        uint32_t next = 0x1234567u;
        SealWords seal = ComputeSeal(kSealSignature, u, [&] {
            next = next * 69069u + 1;
            draws.push_back(next);
            return next;
        });
        const int width = HighestBit(u);
        EXPECT_EQ(seal.Width, static_cast<uint32_t>(width));
        // The 96 bits less 32 for the signature and width + 1 for the value leave 63 - width. A
        // value of 0 needs 63 draws, and 0x00012345, whose top bit is 16, needs 47.
        EXPECT_EQ(draws.size(), static_cast<size_t>(63 - width));
        uint32_t signature = 0, value = 0;
        std::set<int> placed;
        for (int i = 0; i < 32; ++i) {
            signature |= uint32_t{BitAt(seal.Words, SignaturePositions[i])} << i;
            placed.insert(SignaturePositions[i]);
        }
        // Value positions above the width hold no value bit; they stay out of the placed set and
        // are checked as filler.
        for (int i = 0; i <= width; ++i) {
            value |= uint32_t{BitAt(seal.Words, ValuePositions[i])} << i;
            placed.insert(ValuePositions[i]);
        }
        EXPECT_EQ(signature, kSealSignature);
        EXPECT_EQ(value, u);
        size_t d = 0;
        for (int p = 0; p < 96; ++p) {
            if (placed.count(p) == 0) {
                ASSERT_LT(d, draws.size());
                EXPECT_EQ(BitAt(seal.Words, p), (draws[d++] & 1u) != 0) << p;
            }
        }
    }
}

TEST(SealFromClock, SameSecondSameSeal) {
    SealWords a = SealFromClock(1700000000u);
    // Reseeding the shared generator between the two calls must not affect the second seal.
    SealRandomSeed(99);
    SealWords b = SealFromClock(1700000000u);
    SealWords c = SealFromClock(1700000001u);
    EXPECT_EQ(a.Width, b.Width);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(a.Words[n], b.Words[n]);
    }
    EXPECT_FALSE(a.Words[0] == c.Words[0] && a.Words[1] == c.Words[1] && a.Words[2] == c.Words[2]);
}

} // namespace
