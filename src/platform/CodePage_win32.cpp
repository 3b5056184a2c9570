// Names in the Windows code page on Windows: the system's file functions
// hand them out in it already (the folder search tells which names it could
// not hold), take them as they are, and the console shows them so.
#include "platform/CodePage.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace plat {

PackageNameEncoder::PackageNameEncoder() : LabelText{}, Converter(nullptr) {
    std::snprintf(LabelText, sizeof LabelText, "%u", static_cast<unsigned>(GetACP()));
}

PackageNameEncoder::~PackageNameEncoder() = default;

bool PackageNameEncoder::Usable() const {
    return true;
}

const char* PackageNameEncoder::Label() const {
    return LabelText;
}

bool PackageNameEncoder::Encode(const char* host, char* out, size_t size) const {
    if (size == 0) {
        return false;
    }
    std::snprintf(out, size, "%s", host);
    return true;
}

PackageNameDecoder::PackageNameDecoder(uint32_t) : Converter(nullptr) {}

PackageNameDecoder::~PackageNameDecoder() = default;

bool PackageNameDecoder::Usable() const {
    return true;
}

PackageNameDecoder::Stop PackageNameDecoder::Convert(const char** in, const char* end, char** out,
                                                     size_t* left) const {
    const size_t count = static_cast<size_t>(end - *in);
    const size_t n = count < *left ? count : *left;
    std::memcpy(*out, *in, n);
    *in += n;
    *out += n;
    *left -= n;
    return n == count ? Stop::Done : Stop::Full;
}

ShownName::ShownName(const char* packed) : Buffer{} {
    std::snprintf(Buffer, sizeof Buffer, "%s", packed);
}

} // namespace plat
