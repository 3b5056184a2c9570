#include "builder/SealWriter.h"

#include "builder/PackageBuilder.h"
#include "support/PackageFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::Pattern;
using testsupport::WordAt;

bool BitAt(const uint32_t words[3], int position) {
    return (words[position / 32] >> (position % 32)) & 1u;
}

std::string SealedPackage(const std::vector<testsupport::FixtureFile>& files, uint32_t now,
                          std::string* before) {
    PackageBuilder builder;
    *before = testsupport::LayOutFixture(builder, files);
    builder.SealPackage(now);
    EXPECT_EQ(builder.FileList, nullptr);
    EXPECT_EQ(builder.Io.PackageFile, nullptr);
    EXPECT_EQ(builder.SignatureWord, kSealSignature);
    return testsupport::ReadWhole(kPackageTempFileName);
}

// Sealing changes only the four seal fields, leaves a zero XOR over the whole
// file, and two seals in the same second are alike.
TEST(SealPackage, ChangesOnlyTheSealFields) {
    const std::vector<std::vector<testsupport::FixtureFile>> campaigns = {
        {{"S.INI", "x", "", 7, ""}},
        {{"S.INI", "", "", 7, ""}},
        {{"A.WAV", Pattern(7001, 3), "", 1, "HDR"}, {"B.DAT", Pattern(5000001, 4), "", 9, ""}},
    };
    const uint32_t now = 1712345678u;
    for (const auto& files : campaigns) {
        testsupport::TempFolder folder;
        std::string before;
        std::string sealed = SealedPackage(files, now, &before);
        ASSERT_EQ(sealed.size(), before.size());
        for (size_t n = 0; n < sealed.size(); ++n) {
            // Offset 4 holds the width, 20 the package length and 24 to 35 the seal field; the
            // word at 16 may change as well.
            if (!((n >= 4 && n < 8) || (n >= 16 && n < 36))) {
                ASSERT_EQ(sealed[n], before[n]) << "offset " << n;
            }
        }
        uint32_t sum = 0;
        for (size_t n = 0; n < sealed.size(); n += 4) {
            sum ^= WordAt(sealed, n);
        }
        EXPECT_EQ(sum, 0u);
        EXPECT_EQ(WordAt(sealed, 20), sealed.size());

        // The stored value is the first draw after seeding with the time.
        SealRandomSeed(static_cast<int32_t>(now));
        const uint32_t u = SealRandomNext();
        uint32_t stored = 0;
        const uint32_t words[3] = {WordAt(sealed, 24), WordAt(sealed, 28), WordAt(sealed, 32)};
        // Only bits up to the highest set one are placed, so the positions for higher bits may
        // hold filler and must not be read. For a value of 5, bits 0 to 2 are enough.
        for (int i = 0; i <= HighestBit(u); ++i) {
            stored |= uint32_t{BitAt(words, ValuePositions[i])} << i;
        }
        EXPECT_EQ(stored, u);

        // Seeds the source again, so the draw taken above does not shift this result.
        SealWords expected = SealFromClock(now);
        EXPECT_EQ(WordAt(sealed, 4), expected.Width);
        for (int w = 0; w < 3; ++w) {
            EXPECT_EQ(WordAt(sealed, 24 + 4 * w), expected.Words[w]);
        }

        std::string again;
        {
            // The second build gets its own folder and overwrites the earlier unsealed bytes,
            // which are no longer needed.
            testsupport::TempFolder other;
            again = SealedPackage(files, now, &before);
        }
        EXPECT_TRUE(again == sealed) << "two seals in one second differ";
    }
}

} // namespace
