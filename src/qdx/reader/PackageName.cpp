/*
 * Works on raw name bytes and on name strings: finds where a fixed-size name field ends, computes
 * the package's name hash, and builds keys and fingerprints for comparing names. The functions
 * keep no state.
 */
#include "qdx/reader/PackageName.h"

#include "platform/NameMatch.h"

#include <cstring>

namespace qdx {

NameField ParseNameField(const uint8_t* field, size_t size) {
    NameField result{size, false, true};
    const void* zero = std::memchr(field, 0, size);
    if (zero == nullptr) {
        return result;
    }
    result.Length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - field);
    result.Terminated = true;
    size_t at = result.Length + 1;
    // Checks the padding eight bytes at a time, through memcpy because field + at need not be
    // aligned. The loop below takes the last seven or fewer.
    for (; at + 8 <= size; at += 8) {
        uint64_t word;
        std::memcpy(&word, field + at, sizeof word);
        if (word != 0) {
            result.ZeroPadding = false;
            return result;
        }
    }
    for (; at < size; ++at) {
        if (field[at] != 0) {
            result.ZeroPadding = false;
            return result;
        }
    }
    return result;
}

namespace {

uint32_t HashByte(uint8_t b) {
    if (b == ':') {
        return '/';
    }
    // The cast to uint8_t keeps bytes above 127 from being sign-extended into the hash.
    return static_cast<uint8_t>(plat::UpperAscii(static_cast<char>(b)));
}

} // namespace

uint32_t HashName(const uint8_t* name, size_t length) {
    if (length == 0) {
        return 0;
    }
    uint32_t h = HashByte(name[0]) << 8;
    for (size_t k = 1; k < length; ++k) {
        // Arithmetic wraps at 32 bits. For "AB", h starts as 65 << 8 = 16640 and becomes 16640 + 0
        // + 66 * 1040 = 85280.
        h = h + static_cast<uint32_t>(k - 1) + HashByte(name[k]) * (h >> 4);
    }
    return h;
}

std::string MatchKey(const std::string& name) {
    std::string key(name);
    for (char& c : key) {
        c = c == '/' ? '\\' : plat::UpperAscii(c);
    }
    return key;
}

// This is 64-bit FNV-1a. The state runs on from first to second with no separator, so "ab" and "c"
// give the same value as "a" and "bc".
uint64_t KeyFingerprint(std::string_view first, std::string_view second) {
    uint64_t h = 0xCBF29CE484222325u;
    for (std::string_view piece : {first, second}) {
        for (char c : piece) {
            h = (h ^ static_cast<uint8_t>(c)) * 0x100000001B3u;
        }
    }
    return h;
}

} // namespace qdx
