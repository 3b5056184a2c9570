#include "platform/NameMatch.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(NameMatch, UpperAsciiFoldsOnlyLetters) {
    EXPECT_EQ(plat::UpperAscii('a'), 'A');
    EXPECT_EQ(plat::UpperAscii('z'), 'Z');
    EXPECT_EQ(plat::UpperAscii('Q'), 'Q');
    // The neighbours of the letter ranges, and bytes beyond ASCII.
    for (char c : {'@', '[', '_', '`', '{', '~', '\x7F', '\xE9', '\xFA'}) {
        EXPECT_EQ(plat::UpperAscii(c), c) << static_cast<int>(static_cast<unsigned char>(c));
    }
}

TEST(NameMatch, MasksAgainstNames) {
    struct Case {
        const char* Mask;
        const char* Name;
        bool ByWildcard; // WildcardMatch
        bool ByMask;     // MaskMatches
    };
    const Case cases[] = {
        {"*", "readme", true, true},
        {"*", "", true, true},
        {"*", ".", true, true},
        {"?", "", false, false},
        {"", "", true, true},
        {"", "a", false, false},
        {"a", "", false, false},
        // Letter case is ignored, other bytes compare as they are.
        {"A.QDM", "a.qdm", true, true},
        {"a.qdm", "A.Qdm", true, true},
        {"[x]", "{X]", false, false},
        {"_", "\x7F", false, false},
        {"\xE9", "\xC9", false, false},
        // '?' is exactly one character, '*' any run, backtracking as needed.
        {"?.qdm", "b.qdm", true, true},
        {"?.qdm", "ab.qdm", false, false},
        {"?.qdm", ".qdm", false, false},
        {"a?", "a", false, false},
        {"*.qdm", "A.QDM", true, true},
        {"*.qdm", "a.qdmx", false, false},
        {"*.qdm", "qdm", false, false},
        {"a*b*c", "aXbYbZc", true, true},
        {"a*b*c", "abcb", false, false},
        {"*x*", "aaxaa", true, true},
        // A '*' at the end takes the rest, also nothing.
        {"data*", "data", true, true},
        {"data*", "DATA.ini", true, true},
        {"a**", "a", true, true},
        {"data*", "dat", false, false},
        // A mask ending in ".*" also matches names without a dot.
        {"*.*", "readme", false, true},
        {"*.*", "a.b", true, true},
        {"*.*", "..", true, true},
        {"x.*", "x", false, true},
        {"x.*", "X", false, true},
        {"x.*", "x.txt", true, true},
        {"x.*", "x.y.z", true, true},
        {"x.*", "xy", false, false},
        {"x.*", "ax", false, false},
        {"x.*", "y.txt", false, false},
        {"READ*.*", "readme", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::WildcardMatch(c.Mask, c.Name), c.ByWildcard) << c.Mask << " / " << c.Name;
        EXPECT_EQ(plat::MaskMatches(c.Mask, c.Name), c.ByMask) << c.Mask << " / " << c.Name;
    }
}

TEST(NameMatch, SearchOrderIsByUpperCaseThenByBytes) {
    const struct {
        const char* A;
        const char* B;
        bool Before;
    } cases[] = {
        {"a", "B", true},
        {"B", "a", false},
        // '_' sorts after every letter, whatever its case.
        {"A", "_x", true},
        {"z", "_x", true},
        {"A.QDM", "a.qdm", true},
        {"a.qdm", "A.QDM", false},
        {"ab", "ABC", true},
        {"z", "\xE9", true}, // bytes beyond ASCII compare unsigned
        {"x", "x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plat::BeforeInSearchOrder(c.A, c.B), c.Before) << c.A << " / " << c.B;
    }
}

TEST(DeviceName, WindowsDeviceNamesInAnyCaseAndWithAnyExtension) {
    const std::pair<const char*, bool> cases[] = {
        {"NUL", true},
        {"nul.wav", true},
        {"Con.tar.gz", true},
        {"AUX .txt", true},
        {"prn", true},
        {"COM0", true},
        {"com9.dat", true},
        {"LPT5", true},
        {"COM\xC2\xB9", true},
        {"lpt\xC2\xB3.x", true},
        {"CONIN$", true},
        {"conout$.wav", true},
        {"Conin$ .dat", true},
        {"CONIN", false},
        {"CONOUT$$", false},
        {"CLOCK$.wav", false}, // an ordinary name on Windows
        {"NULL", false},
        {"NU", false},
        {"COM10", false},
        {"COMX", false},
        {"COM\xC2\xB4", false},
        {"COM\xB9", false},
        {"ANUL", false},
        {".nul", false},
        {"", false},
        {"CONSOLE.WAV", false},
    };
    for (const auto& [name, device] : cases) {
        EXPECT_EQ(plat::DeviceNameUtf8(name), device) << name;
    }
}

} // namespace
