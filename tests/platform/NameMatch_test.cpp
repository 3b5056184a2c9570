#include "platform/NameMatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The neighbours catch a range that is off by one: lowering '{' (0x7B) by 32 like a letter would
// give '[' (0x5B).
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
    // The two results differ only where the mask ends in ".*" and the name has no dot. For "x.*"
    // and "x", WildcardMatch finds no dot and fails, while MaskMatches lets the ".*" stand for
    // nothing. That does not loosen the rest: "xy" still fails, because "x" alone does not cover
    // it.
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
        {"NUL", true},           {"nul.wav", true},      {"Con.tar.gz", true},
        {"AUX .txt", true},      {"prn", true},          {"COM0", true},
        {"com9.dat", true},      {"LPT5", true},         {"COM\xC2\xB9", true},
        {"lpt\xC2\xB3.x", true}, {"CONIN$", true},       {"conout$.wav", true},
        {"Conin$ .dat", true},   {"CONIN", false},       {"CONOUT$$", false},
        {"CLOCK$.wav", false}, // an ordinary name on Windows
        {"NULL", false},         {"NU", false},          {"COM10", false},
        {"COMX", false},         {"COM\xC2\xB4", false}, {"COM\xB9", false},
        {"ANUL", false},         {".nul", false},        {"", false},
        {"CONSOLE.WAV", false},
    };
    for (const auto& [name, device] : cases) {
        EXPECT_EQ(plat::DeviceNameUtf8(name), device) << name;
    }
}

// The separators that a name is split at, in order.
std::vector<size_t> Separators(std::string_view text, uint32_t codePage) {
    std::vector<size_t> found;
    for (size_t at = plat::NextSeparator(text, 0, codePage); at != std::string_view::npos;
         at = plat::NextSeparator(text, at + 1, codePage)) {
        found.push_back(at);
    }
    return found;
}

TEST(NameMatch, NamesAreSplitOnlyAtSeparatorsThatAreCharacters) {
    struct Case {
        const char* Name;
        uint32_t CodePage;
        std::vector<size_t> Separators;
    };
    const Case cases[] = {
        {"AUDIO\\T/X.WAV", 1252, {5, 7}},
        // "ソ" and "表" in Shift JIS end in 0x5C; "AUDIO\\ソ\\表.WAV".
        {"AUDIO\\\x83\x5C\\\x95\x5C.WAV", 932, {5, 8}},
        {"AUDIO\\\x83\x5C\\\x95\x5C.WAV", 1252, {5, 7, 8, 10}},
        // The same trail byte in the other double-byte code pages.
        {"A\\\x81\x5C\\B", 936, {1, 4}},
        {"A\\\xA4\x5C\\B", 950, {1, 4}},
        {"A\\\xB0\x5C\\B", 949, {1, 4}},
        // A byte of Shift JIS that starts no pair leaves the next as it is.
        {"\xA0\\B", 932, {1}},
        // A lead byte at the end has no second byte.
        {"A\\\x83", 932, {1}},
        {"\xC3\xA9\\X", 65001, {2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Separators(c.Name, c.CodePage), c.Separators) << c.Name << " in " << c.CodePage;
        EXPECT_EQ(plat::LastSeparator(c.Name, c.CodePage), c.Separators.back()) << c.Name;
    }
}

// A name is offered for another only when few of its letters differ.
TEST(NameMatch, CloseNamesAreFewEditsApart) {
    struct Case {
        const char* Typed;
        const char* Name;
        size_t Distance;
        bool Close;
    };
    const Case cases[] = {
        {"Northern Wind", "Northern Winds", 1, true},
        {"northern winds", "Northern Winds", 0, true},
        {"verfy", "verify", 1, true},
        {"lst", "list", 1, true},
        {"cheq", "check", 2, true},
        {"x", "info", 4, false},
        {"help", "list", 4, false},
        {"ls", "list", 2, false},
        {"/?", "cat", 3, false},
        {"", "cat", 3, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::NameDistance(c.Typed, c.Name), c.Distance) << c.Typed << " " << c.Name;
        EXPECT_EQ(plat::IsCloseName(c.Typed, c.Name), c.Close) << c.Typed << " " << c.Name;
    }
    // Past the longest name of a folder, nothing is close.
    EXPECT_FALSE(plat::IsCloseName(std::string(300, 'a'), std::string(299, 'a')));
}

} // namespace
