// The code page that OLVEX_CODEPAGE chooses, read alike by both tools on
// both builds, and what counts as UTF-8.
#include "platform/CodePage.h"

#include <cstdio>
#include <cstdlib>

namespace plat {

// Label keeps the user's text even when Number stays 0, so that a message can quote what was
// given.
CodePageChoice ChosenCodePage() {
    CodePageChoice choice{};
    const char* text = std::getenv("OLVEX_CODEPAGE");
    if (text == nullptr || text[0] == '\0') {
        std::snprintf(choice.Label, sizeof choice.Label, "%u", kDefaultCodePage);
        choice.Number = kDefaultCodePage;
        return choice;
    }
    std::snprintf(choice.Label, sizeof choice.Label, "%s", text);
    uint32_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        // Testing value before it grows keeps it from overflowing: at most 65535 * 10 + 9 is
        // reached, and one more digit ends the loop.
        if (*c < '0' || *c > '9' || value > 65535) {
            return choice;
        }
        value = value * 10 + static_cast<uint32_t>(*c - '0');
    }
    // Catches an excess that only the last digit brought, such as 70000, which the loop has no
    // further turn to reject.
    if (value <= 65535) {
        choice.Number = value;
    }
    return choice;
}

bool IsLeadByte(uint32_t codePage, unsigned char byte) {
    switch (codePage) {
    case 932: // Shift JIS
        // The gap from 0xA0 to 0xDF holds the one-byte half-width katakana; taken as lead bytes,
        // they would swallow the character after them.
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936: // GBK
    case 949: // Unified Hangul
    case 950: // Big5
        return byte >= 0x81 && byte <= 0xFE;
    default:
        return false;
    }
}

const char* PackageNameEncoder::Label() const {
    return LabelText;
}

size_t Utf8CharacterLength(const char* begin, const char* end) {
    const auto* at = reinterpret_cast<const unsigned char*>(begin);
    const unsigned char lead = at[0];
    size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte's range does the finer checks: after 0xE0 anything below 0xA0 would be
        // an overlong form, and after 0xED anything above 0x9F a surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // Likewise 0xF0 needs at least 0x90 to be no overlong form, and 0xF4 at most 0x8F to stay
        // within U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // Must come before the bytes after the lead are read, as they may lie past end.
    if (static_cast<size_t>(end - begin) < length) {
        return 0;
    }
    if (at[1] < low || at[1] > high) {
        return 0;
    }
    for (size_t k = 2; k < length; ++k) {
        if (at[k] < 0x80 || at[k] > 0xBF) {
            return 0;
        }
    }
    return length;
}

bool IsValidUtf8(std::string_view text) {
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at != end) {
        const size_t length = Utf8CharacterLength(at, end);
        // Stopping here also keeps the loop from standing still on a length of 0. Empty text
        // passes as valid.
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

} // namespace plat
