/*
 * Finds selected files whose match keys are equal, in two rounds that keep memory small. Note and
 * Settle reduce the first round to the hashes that occur more than once. Confirm then stores full
 * keys for those, so Others compares real keys and a mere hash collision reports nothing.
 */
#include "qdx/extract/NameClash.h"

#include <algorithm>

namespace qdx {

uint64_t NameClash::HashOf(const std::string& key) {
    // FNV-1a, 64 bits on both builds.
    uint64_t h = 1469598103934665603ull;
    for (char c : key) {
        h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    }
    return h;
}

void NameClash::Note(const std::string& key) {
    Hashes.push_back(HashOf(key));
}

void NameClash::Settle() {
    std::sort(Hashes.begin(), Hashes.end());
    for (size_t k = 1; k < Hashes.size(); ++k) {
        // Equal hashes are neighbours after the sort, so a look at the last one stored is enough:
        // 5, 5, 5, 9 puts a single 5 into Shared.
        if (Hashes[k] == Hashes[k - 1] && (Shared.empty() || Shared.back() != Hashes[k])) {
            Shared.push_back(Hashes[k]);
        }
    }
    // The swap frees the memory, which clear() need not do.
    std::vector<uint64_t>().swap(Hashes);
}

bool NameClash::Suspect(const std::string& key) const {
    return !Shared.empty() && std::binary_search(Shared.begin(), Shared.end(), HashOf(key));
}

void NameClash::Confirm(const std::string& key, const std::string& shown) {
    Names[key].push_back(shown);
}

std::vector<std::string> NameClash::Others(const std::string& key, const std::string& shown) const {
    std::vector<std::string> others;
    if (!Suspect(key)) {
        return others;
    }
    auto it = Names.find(key);
    if (it == Names.end() || it->second.size() < 2) {
        return others;
    }
    bool skipped = false;
    for (const std::string& name : it->second) {
        if (!skipped && name == shown) {
            // Only one equal name is skipped, so two entries with identical names still report
            // each other.
            skipped = true; // the file itself, once
            continue;
        }
        others.push_back(name);
    }
    return others;
}

} // namespace qdx
