/*
 * Checks UTF-8 one character at a time and turns host text into valid UTF-8. Utf8Of and
 * IsValidUtf8 both step through the text by the length that CharacterAt returns, so they agree on
 * what is valid. HexOf stands apart and writes plain digit pairs.
 */
#include "qdx/common/Utf8Text.h"

#include "platform/CodePage.h"
#include "qdx/common/TextFormat.h"

namespace qdx {

namespace {

// The length of the UTF-8 character that starts at text[at], or 0 when the
// bytes there are no valid character.
size_t CharacterAt(const std::string& text, size_t at) {
    // The caller keeps at below text.size(), since the lead byte is read without a check.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    uint32_t code = 0;
    uint32_t least = 0;
    // C0 and C1 could only start overlong forms, so they are left out of the range.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below least, ED A0 80 to
    // the surrogate D800, and F4 90 80 80 to 0x110000.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

} // namespace

std::string Utf8Of(const std::string& host) {
    std::string converted;
    if (!plat::HostTextToUtf8(host.data(), host.size(), &converted)) {
        // Text that does not convert is taken as it is; the loop below escapes what is not UTF-8
        // in it.
        converted = host;
    }
    std::string out;
    out.reserve(converted.size());
    for (size_t at = 0; at < converted.size();) {
        const size_t length = CharacterAt(converted, at);
        if (length == 0) {
            out += Format("\\x%02X", static_cast<uint8_t>(converted[at]));
            // Only one byte is passed over, so a valid character right after a stray byte is kept.
            ++at;
        } else {
            out.append(converted, at, length);
            at += length;
        }
    }
    return out;
}

bool IsValidUtf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = CharacterAt(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string HexOf(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

} // namespace qdx
