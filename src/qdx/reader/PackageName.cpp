#include "qdx/reader/PackageName.h"

#include "platform/NameMatch.h"

namespace qdx {

NameField ParseNameField(const uint8_t* field, size_t size) {
    NameField result{size, false, true};
    for (size_t i = 0; i < size; ++i) {
        if (!result.Terminated) {
            if (field[i] == 0) {
                result.Length = i;
                result.Terminated = true;
            }
        } else if (field[i] != 0) {
            result.ZeroPadding = false;
        }
    }
    return result;
}

namespace {

uint32_t HashByte(uint8_t b) {
    if (b == ':') {
        return '/';
    }
    return static_cast<uint8_t>(plat::UpperAscii(static_cast<char>(b)));
}

} // namespace

uint32_t HashName(const uint8_t* name, size_t length) {
    if (length == 0) {
        return 0;
    }
    uint32_t h = HashByte(name[0]) << 8;
    for (size_t k = 1; k < length; ++k) {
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

} // namespace qdx
