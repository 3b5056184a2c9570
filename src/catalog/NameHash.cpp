/*
 * Folds a name into 32 bits, scaling each later byte by the hash so far.
 */
#include "catalog/NameHash.h"

namespace {

uint32_t MappedByte(char c) {
    uint32_t b = static_cast<unsigned char>(c);
    if (b == ':') {
        return '/';
    }
    if (b >= 'a' && b <= 'z') {
        return b - 0x20u;
    }
    return b;
}

} // namespace

uint32_t NameHash(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return 0;
    }
    uint32_t h = MappedByte(name[0]) << 8;
    uint32_t i = 0;
    for (const char* p = name + 1; *p != '\0'; ++p, ++i) {
        // Both h terms use the old value: "ab" gives 16640 + 0 + 66 * 1040 = 85280.
        h = h + i + MappedByte(*p) * (h >> 4);
    }
    return h;
}
