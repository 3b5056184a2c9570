/*
 * Makes host text valid UTF-8 and writes bytes as hexadecimal. Utf8Of has the platform convert the
 * whole string, then walks the result, keeping whole characters and escaping stray bytes.
 */
#include "qdx/common/Utf8Text.h"

#include "platform/CodePage.h"
#include "qdx/common/TextFormat.h"

namespace qdx {

std::string Utf8Of(const std::string& host) {
    std::string converted;
    if (!plat::HostTextToUtf8(host.data(), host.size(), &converted)) {
        // A failed conversion is no error here: the loop below checks the original bytes instead.
        converted = host;
    }
    std::string out;
    out.reserve(converted.size());
    for (size_t at = 0; at < converted.size();) {
        const size_t length =
            plat::Utf8CharacterLength(converted.data() + at, converted.data() + converted.size());
        // Only one byte is skipped, so that a valid character right after a stray byte survives:
        // E9 41 becomes \xE9A.
        if (length == 0) {
            out += Format("\\x%02X", static_cast<uint8_t>(converted[at]));
            ++at;
        } else {
            out.append(converted, at, length);
            at += length;
        }
    }
    return out;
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
