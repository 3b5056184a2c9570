// Text for a Windows console: code-page bytes as UTF-16 characters, piece by
// piece as a pipe delivers them, a character split between two pieces
// waiting for its rest.
#include "platform/Console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

#if defined(_WIN32)

// The characters of the pieces given one after the other, each with what
// the one before left; the last piece ends the text.
std::wstring Shown(uint32_t codePage, bool utf8Lines, const std::vector<std::string>& pieces) {
    std::wstring shown;
    std::string held;
    for (size_t k = 0; k < pieces.size(); ++k) {
        held += pieces[k];
        std::wstring out(held.size(), L'\0');
        const plat::ConsolePiece piece = plat::ConsoleCharacters(
            codePage, utf8Lines, held.data(), held.size(), k + 1 == pieces.size(), out.data());
        EXPECT_LE(piece.Used, held.size());
        shown.append(out.data(), piece.Characters);
        held.erase(0, piece.Used);
    }
    EXPECT_EQ(held, "") << "bytes left at the end";
    return shown;
}

TEST(ConsoleText, CodePageBytesBecomeTheirCharacters) {
    struct Case {
        const char* What;
        uint32_t CodePage;
        bool Utf8Lines;
        std::vector<std::string> Pieces;
        std::wstring Characters;
    };
    const Case cases[] = {
        {"Latin-1 letters", 1252, false, {"Caf\xE9 cr\xE8me\r\n"}, L"Caf\u00E9 cr\u00E8me\r\n"},
        {"Cyrillic", 1251, false, {"\xC6\xF3\xEA.QDM"}, L"\u0416\u0443\u043A.QDM"},
        {"a lead byte at the end of a piece waits",
         932,
         false,
         {"A\x82", "\xA0"
                   "B"},
         L"A\u3042B"},
        {"a trail byte that is a backslash", 932, false, {"\x95", "\x5C\\X"}, L"\u8868\\X"},
        {"UTF-8 as the code page, a sequence cut", 65001, false, {"caf\xC3", "\xA9"}, L"caf\u00E9"},
        // A JSON document's lines are UTF-8; an error line beside them is
        // text of the code page.
        {"a UTF-8 line and a code-page line",
         1252,
         true,
         {"\"name\": \"caf\xC3\xA9\"\n", "Olvex_qdx: caf\xE9.QDX\n"},
         L"\"name\": \"caf\u00E9\"\nOlvex_qdx: caf\u00E9.QDX\n"},
        {"a UTF-8 line cut in a character",
         1252,
         true,
         {"\"caf\xC3", "\xA9\"\n"},
         L"\"caf\u00E9\"\n"},
        {"ASCII alike either way", 850, true, {"plain\r\n", "text"}, L"plain\r\ntext"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(Shown(c.CodePage, c.Utf8Lines, c.Pieces), c.Characters);
    }
}

// The end of the text shows what waited: a lead byte without its trail
// becomes one character of the system's choosing.
TEST(ConsoleText, TheEndShowsALoneLeadByte) {
    const std::wstring shown = Shown(932, false, {"A", "\x82"});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], L'A');
}

#endif

} // namespace
