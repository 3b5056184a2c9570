/*
 * Matches names given by the user against packed file names, one path component at a time. Both
 * are split at their separators, and the given name has to match the leading components of the
 * packed one, which is how a folder selects what lies below it.
 */
#include "qdx/reader/NameSelect.h"

#include "platform/NameMatch.h"

#include <vector>

namespace qdx {

namespace {

// The folder and file names of a path; separators at its end are dropped.
std::vector<std::string> Components(const std::string& path) {
    // Starting with one empty part means the result is never empty: "maps/e1/" gives "maps" and
    // "e1", and an empty path gives one empty part.
    std::vector<std::string> parts(1);
    for (char c : path) {
        if (plat::IsSeparator(c)) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    while (parts.size() > 1 && parts.back().empty()) {
        parts.pop_back();
    }
    return parts;
}

} // namespace

bool Selects(const std::string& given, const std::string& name) {
    const std::vector<std::string> pattern = Components(given);
    const std::vector<std::string> parts = Components(name);
    // Components of the name beyond the pattern's are not looked at: "maps" selects
    // "maps/e1/a.txt", while "maps/e1" cannot select a file named "maps".
    if (pattern.size() > parts.size()) {
        return false;
    }
    for (size_t k = 0; k < pattern.size(); ++k) {
        if (!plat::WildcardMatch(pattern[k].c_str(), parts[k].c_str())) {
            return false;
        }
    }
    return true;
}

// found must have an element for each given name. Elements are set but never cleared, so one
// vector can gather matches over many calls.
bool SelectedByAny(const std::vector<std::string>& given, const std::string& name,
                   std::vector<bool>& found) {
    bool selected = given.empty();
    // Goes on after a match, so that each given name that selects this file is marked, not just
    // the first.
    for (size_t k = 0; k < given.size(); ++k) {
        if (Selects(given[k], name)) {
            found[k] = true;
            selected = true;
        }
    }
    return selected;
}

} // namespace qdx
