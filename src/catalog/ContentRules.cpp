#include "catalog/ContentRules.h"

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/NameMatch.h"

#include <cstring>

const char* const ContentRootPatterns[kContentRootCount] = {
    "Maps\\%s\\*.qdm", "Audio\\%s\\*.*", "Voice\\%s\\*.*", "Cinematics\\%s\\*.*"};

std::string CampaignPattern(const char* pattern, const std::string& name) {
    std::string out;
    for (const char* c = pattern; *c != '\0'; ++c) {
        if (c[0] == '%' && c[1] == 's') {
            out += name;
            ++c;
        } else {
            out += *c;
        }
    }
    return out;
}

const char* const PackedExtensions[] = {".QDR", ".WAV", ".INI", ".DAT", ".QDM", ".BIK", nullptr};
const char* const IgnoredExtensions[] = {".QDW", ".SCC", nullptr};

const char* MatchExtension(const char* path, const char* ext) {
    if (path == nullptr || ext == nullptr) {
        return nullptr;
    }
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr) {
        return nullptr;
    }
    const char* a = dot;
    const char* b = ext;
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (plat::UpperAscii(*a) != plat::UpperAscii(*b)) {
            return nullptr;
        }
    }
    return *a == '\0' && *b == '\0' ? dot : nullptr;
}

bool MatchesAnyExtension(const char* path, const char* const* table) {
    for (; *table != nullptr; ++table) {
        if (MatchExtension(path, *table) != nullptr) {
            return true;
        }
    }
    return false;
}

bool CampaignNameUsable(const char* name) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        return false;
    }
    if (plat::HasSeparator(name, plat::HostCodePage())) {
        return false;
    }
    return !plat::IsDeviceName(name);
}

std::string NormalizeSearchPattern(const char* pattern) {
    std::string p(pattern);
    if (!p.empty() && p.back() == '\\') {
        p.pop_back();
    }
    bool namesExtension = p.size() > 4 && p[p.size() - 4] == '.';
    if (!namesExtension && p.find("*.*") == std::string::npos) {
        p += "\\*.*";
    }
    return p;
}
