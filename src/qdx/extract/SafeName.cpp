/*
 * Decides whether a packed name may become a path below the output folder, and splits it into its
 * parts. RefusalOf first turns down names that are absolute or contain a colon, then checks each
 * part between separators with IsDeviceName and HasForbiddenByte. An empty result means accepted,
 * with parts filled; on a refusal parts is empty.
 */
#include "qdx/extract/SafeName.h"

#include "platform/NameMatch.h"
#include "qdx/reader/PackageName.h"

#include <cstring>

namespace qdx {

namespace {

bool IsDeviceName(const std::string& part) {
    // The device names count with any extension, and Windows drops spaces
    // before it: "nul.txt" and "CON .INI" both name a device.
    std::string base = part.substr(0, part.find('.'));
    // For "CON .INI" the text before the dot is "CON ", which becomes "CON" here.
    while (!base.empty() && base.back() == ' ') {
        base.pop_back();
    }
    for (char& c : base) {
        c = plat::UpperAscii(c);
    }
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") {
        return true;
    }
    // Exactly one digit from 1 to 9 must follow: "com1.log" is refused, while "COM0" and "COM10"
    // pass.
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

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
    // A drive letter was caught above only to give a clearer reason; here a colon at any place is
    // refused, as in "a/b:c".
    if (name.find(':') != std::string::npos) {
        return "a ':' in the name";
    }
    size_t at = 0;
    for (;;) {
        size_t end = at;
        while (end < name.size() && !IsSeparator(name[end])) {
            ++end;
        }
        // After a separator at the end, at equals name.size(), so substr gives an empty part:
        // "a/b/" yields "a", "b" and then the refusal.
        std::string part = name.substr(at, end - at);
        if (part.empty()) {
            parts->clear();
            return "an empty folder or file name (two separators in a row, or one at the end)";
        }
        // A ".." would lead out of the output folder.
        if (part == "." || part == "..") {
            parts->clear();
            return "a '" + part + "' component";
        }
        if (IsDeviceName(part)) {
            parts->clear();
            return "the device name '" + part + "'";
        }
        if (HasForbiddenByte(part)) {
            parts->clear();
            return "a character that Windows does not allow in names";
        }
        // back() needs a part that is not empty, which the first check in the loop ensures.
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
