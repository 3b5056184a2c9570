// The checksum over bytes that arrive in blocks of any length: a word split
// between blocks counts once, and a last word short of 4 bytes is padded
// with zeros.
#include "qdx/reader/QdxFormat.h"

#include "qdx/MiniPackage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Checksum, ValueDoesNotDependOnWhereTheBlocksSplit) {
    const std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x10, 0x20,
                                        0x30, 0x40, 0xAA, 0xBB, 0xCC};
    const uint32_t expected = 0x04030201u ^ 0x40302010u ^ 0x00CCBBAAu;
    for (size_t first = 0; first <= bytes.size(); ++first) {
        for (size_t second = first; second <= bytes.size(); ++second) {
            SCOPED_TRACE(testing::Message() << "blocks end at " << first << " and " << second);
            qdx::WordXor words;
            words.Add(bytes.data(), first);
            words.Add(bytes.data() + first, second - first);
            words.Add(bytes.data() + second, bytes.size() - second);
            EXPECT_EQ(words.Value(), expected);
        }
    }
}

// Long enough for the blocks to be taken many words at a time, from every
// place a block may start at.
TEST(Checksum, LongBlocksGiveTheXorOfEveryWord) {
    std::vector<uint8_t> bytes(1001);
    for (size_t k = 0; k < bytes.size(); ++k) {
        bytes[k] = static_cast<uint8_t>(k * 37 + k / 7);
    }
    uint32_t expected = 0;
    for (size_t k = 0; k < bytes.size(); k += 4) {
        uint32_t word = 0;
        for (size_t b = 0; b < 4 && k + b < bytes.size(); ++b) {
            word |= uint32_t{bytes[k + b]} << (8 * b);
        }
        expected ^= word;
    }
    for (size_t first = 0; first < 40; ++first) {
        SCOPED_TRACE(first);
        qdx::WordXor words;
        words.Add(bytes.data(), first);
        words.Add(bytes.data() + first, bytes.size() - first);
        EXPECT_EQ(words.Value(), expected);
    }
}

TEST(Checksum, ASoundPackageXorsToZeroAndATailDoesNot) {
    std::string package = qdxtest::MakePackage({{"DATA\\CAMPAIGNDATA\\TIDE.INI", "x", ""}});
    struct Case {
        std::string Tail;
        uint32_t Sum;
    };
    for (const Case& c : {Case{"", 0}, Case{"\x05", 5}, Case{"abcde", 0x64636261u ^ 0x65}}) {
        SCOPED_TRACE(c.Tail.size());
        const std::string bytes = package + c.Tail;
        qdx::MemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        uint32_t sum = 0xFFFFFFFF;
        ASSERT_TRUE(qdx::XorOfWords(source, &sum));
        EXPECT_EQ(sum, c.Sum);
    }
}

} // namespace
