#include "qdx/reader/SafeName.h"

#include "platform/NameMatch.h"
#include "platform/Platform.h"
#include "qdx/reader/PackageName.h"

#include <cstring>

namespace qdx {

namespace {

bool HasForbiddenByte(const std::string& part) {
    for (char c : part) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || std::strchr("<>\"|?*", c) != nullptr) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string RefusalOf(const std::string& name, std::vector<std::string>* parts) {
    parts->clear();
    if (name.empty()) {
        return "an empty name";
    }
    if (IsSeparator(name[0])) {
        return "an absolute path";
    }
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        return "a drive-letter path";
    }
    if (name.find(':') != std::string::npos) {
        return "a ':' in the name";
    }
    size_t at = 0;
    for (;;) {
        size_t end = at;
        while (end < name.size() && !IsSeparator(name[end])) {
            ++end;
        }
        std::string part = name.substr(at, end - at);
        if (part.empty()) {
            parts->clear();
            return "an empty folder or file name (two separators in a row, or one at the end)";
        }
        if (part == "." || part == "..") {
            parts->clear();
            return "a '" + part + "' component";
        }
        // As the packer decides it: CON, NUL, COM1, LPT¹ and the like, with
        // any extension, in the host's text.
        if (plat::IsDeviceName(part.c_str())) {
            parts->clear();
            return "the device name '" + part + "'";
        }
        if (HasForbiddenByte(part)) {
            parts->clear();
            return "a character that Windows does not allow in names";
        }
        if (part.back() == '.' || part.back() == ' ') {
            parts->clear();
            return "a component that ends in a dot or a space, which Windows drops";
        }
        parts->push_back(part);
        if (end == name.size()) {
            return std::string();
        }
        at = end + 1;
    }
}

} // namespace qdx
