// Text for output that must be UTF-8 on both builds (JSON documents, HTML
// pages): the host's text converted, and any byte that still is not part of
// a UTF-8 character shown as \xNN, so that nothing is lost and the result is
// always valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qdx {

// The host's text (as the console shows it) as valid UTF-8.
std::string Utf8Of(const std::string& host);

// The bytes as upper-case hexadecimal digits, two per byte.
std::string HexOf(const uint8_t* bytes, size_t length);
inline std::string HexOf(const std::string& bytes) {
    return HexOf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

} // namespace qdx
