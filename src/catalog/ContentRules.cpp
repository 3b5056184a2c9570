/*
 * Turns campaign names into search patterns and decides by name which paths a build takes.
 * CampaignPattern fills a root pattern; PackedForSomeCampaign fills it with "*", splits it into
 * components and matches them against a path. The scan passes its patterns through
 * NormalizeSearchPattern and tests names against the same extension tables, so a change to a table
 * alters both answers.
 */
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
        // A '%' at the very end is harmless: c[1] is then the terminator, and the '%' is copied.
        // The inserted name is not searched for "%s" again.
        if (c[0] == '%' && c[1] == 's') {
            out += name;
            ++c;
        } else {
            out += *c;
        }
    }
    return out;
}

namespace {

// A pattern's components: the folders, then the mask of the entries taken.
std::vector<std::string> PatternParts(const std::string& pattern) {
    // Starts with one empty component, so back() is valid and the caller's size() - 1 cannot wrap.
    std::vector<std::string> parts(1);
    for (char c : pattern) {
        if (plat::IsSeparator(c)) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

} // namespace

bool PackedForSomeCampaign(const std::vector<std::string>& path) {
    if (path.empty() || !MatchesAnyExtension(path.back().c_str(), PackedExtensions)) {
        return false;
    }
    const char* const* roots = ContentRootPatterns;
    // The extra round, k == kContentRootCount, tries the settings pattern.
    for (int k = 0; k <= kContentRootCount; ++k) {
        const char* root = k < kContentRootCount ? roots[k] : kSettingsPattern;
        // Any campaign's name in the name's place.
        const std::vector<std::string> mask = PatternParts(CampaignPattern(root, "*"));
        const size_t folders = mask.size() - 1;
        // The game folder may lie at any depth, so each start is tried that leaves a component for
        // the last mask. With Games, Maps, X, A.QDM and "Maps\*\*.qdm", folders is 2 and start 1
        // matches.
        for (size_t start = 0; start + folders < path.size(); ++start) {
            bool inside = true;
            for (size_t f = 0; f < folders && inside; ++f) {
                inside = plat::MaskMatches(mask[f], path[start + f].c_str());
            }
            // The scan takes what the mask finds in the root's folder: a file,
            // or a folder, whose files it then takes at every depth.
            if (inside && plat::MaskMatches(mask.back(), path[start + folders].c_str())) {
                return true;
            }
        }
    }
    return false;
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
    // Both texts must end together: ".WAVE" does not match ".WAV".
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
    // Otherwise "Audio\X\" would gain a second backslash below.
    if (!p.empty() && p.back() == '\\') {
        p.pop_back();
    }
    // The size test keeps the index from wrapping. "Maps\X\*.qdm" has its dot fourth from the end
    // and stays as it is; "Audio\X" becomes "Audio\X\*.*".
    bool namesExtension = p.size() > 4 && p[p.size() - 4] == '.';
    if (!namesExtension && p.find("*.*") == std::string::npos) {
        p += "\\*.*";
    }
    return p;
}
