/*
 * Pins NameHash to fixed 32-bit results: ASCII letter case makes no difference, ':' and '/' hash
 * alike in the same place, and null gives 0 as the empty text does.
 */
#include "catalog/NameHash.h"

#include <gtest/gtest.h>

namespace {

TEST(NameHash, WorkedExamples) {
    struct Case {
        const char* Name;
        uint32_t Hash;
    };
    // The last name writes its A as \x41, since a plain A after \xE9 would be read as a further
    // digit of that escape.
    const Case cases[] = {
        {"", 0},
        {"A", 0x00004100},
        {"a", 0x00004100},
        {"AB", 0x00014D20},
        {"ab", 0x00014D20},
        {"ABC", 0x0006C017},
        {"A:B", 0x00051FAF},
        {"A/B", 0x00051FAF},
        {"AUDIO\\DEMO\\A.WAV", 0x2F8B39E2},
        {"audio\\Demo\\a.wav", 0x2F8B39E2},
        {"MAPS\\X.QDM", 0xE1830812},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 0xAF358533},
        {"\xE9\x41\xFF", 0x004E0AD8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameHash(c.Name), c.Hash) << c.Name;
    }
    EXPECT_EQ(NameHash(nullptr), 0u);
}

TEST(NameHash, BackslashAndSlashDiffer) {
    EXPECT_NE(NameHash("A\\B"), NameHash("A/B"));
    // Bytes above 0x7F are never case-mapped.
    EXPECT_NE(NameHash("X\xE9"), NameHash("X\xC9"));
}

} // namespace
