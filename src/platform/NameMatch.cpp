#include "platform/NameMatch.h"

namespace plat {

bool WildcardMatch(const char* mask, const char* name) {
    const char* starMask = nullptr;
    const char* starName = nullptr;
    while (*name != '\0') {
        if (*mask == '*') {
            starMask = ++mask;
            starName = name;
        } else if (*mask == '?' || (*mask != '\0' && UpperAscii(*mask) == UpperAscii(*name))) {
            ++mask;
            ++name;
        } else if (starMask != nullptr) {
            mask = starMask;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*mask == '*') {
        ++mask;
    }
    return *mask == '\0';
}

bool MaskMatches(const std::string& mask, const std::string& name) {
    if (WildcardMatch(mask.c_str(), name.c_str())) {
        return true;
    }
    if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos) {
        return WildcardMatch(mask.substr(0, mask.size() - 2).c_str(), name.c_str());
    }
    return false;
}

} // namespace plat
