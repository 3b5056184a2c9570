// Names in the Windows code page on Windows: the system's file functions
// hand them out in it already (the folder search tells which names it could
// not hold), and the console shows them as they are.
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

ShownName::ShownName(const char* packed) : Buffer{} {
    std::snprintf(Buffer, sizeof Buffer, "%s", packed);
}

} // namespace plat
