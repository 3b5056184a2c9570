// The name field of a file-table entry: where the name ends, its hash, and
// the form in which names are compared when a user or a folder names them.
#pragma once

#include "platform/NameMatch.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qdx {

struct NameField {
    size_t Length;    // bytes before the first zero; the whole field when there is none
    bool Terminated;  // the field holds a zero byte
    bool ZeroPadding; // every byte after the first zero is zero
};
NameField ParseNameField(const uint8_t* field, size_t size);

// The package's name hash: 'a'..'z' count as 'A'..'Z' and ':' as '/'; the
// empty name hashes to 0.
uint32_t HashName(const uint8_t* name, size_t length);

using plat::IsSeparator;

// A name as it is compared: ASCII letters in upper case, '/' as '\'.
std::string MatchKey(const std::string& name);

// A 64-bit fingerprint of a key, given as one piece or as two that follow
// each other (the same fingerprint as of the joined string), for tables that
// find keys without comparing them on the way.
uint64_t KeyFingerprint(std::string_view first, std::string_view second = {});

} // namespace qdx
