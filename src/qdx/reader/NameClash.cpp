#include "qdx/reader/NameClash.h"

#include "platform/CodePage.h"
#include "platform/NameMatch.h"
#include "qdx/common/NameCodec.h"
#include "qdx/reader/PackageName.h"
#include "qdx/reader/QdxFormat.h"

#include <algorithm>

namespace qdx {

std::string ClashKey(NameCodec& codec, const FileEntry& entry) {
    return MatchKey(SelectedName(codec, entry));
}

uint64_t NameClash::HashOf(const std::string& key) {
    return KeyFingerprint(key);
}

bool NameClash::In(const std::vector<uint64_t>& sorted, uint64_t hash) {
    return std::binary_search(sorted.begin(), sorted.end(), hash);
}

std::vector<std::string> NameClash::FoldersOf(const std::string& key) {
    // Keys are in the host's text, split by the one rule.
    const uint32_t page = plat::HostCodePage();
    std::vector<std::string> folders;
    for (size_t at = plat::NextSeparator(key, 0, page); at != std::string::npos;
         at = plat::NextSeparator(key, at + 1, page)) {
        if (at > 0) {
            folders.emplace_back(key, 0, at);
        }
    }
    return folders;
}

void NameClash::Note(const std::string& key) {
    Files.push_back(HashOf(key));
    for (const std::string& folder : FoldersOf(key)) {
        Folders.push_back(HashOf(folder));
    }
}

void NameClash::Settle() {
    std::sort(Files.begin(), Files.end());
    for (size_t k = 1; k < Files.size(); ++k) {
        if (Files[k] == Files[k - 1] && (Shared.empty() || Shared.back() != Files[k])) {
            Shared.push_back(Files[k]);
        }
    }
    std::sort(Folders.begin(), Folders.end());
    Folders.erase(std::unique(Folders.begin(), Folders.end()), Folders.end());
    std::set_intersection(Files.begin(), Files.end(), Folders.begin(), Folders.end(),
                          std::back_inserter(Crossed));
    Crossed.erase(std::unique(Crossed.begin(), Crossed.end()), Crossed.end());
    std::vector<uint64_t>().swap(Files);
    std::vector<uint64_t>().swap(Folders);
}

bool NameClash::Suspect(const std::string& key) const {
    if (!Any()) {
        return false;
    }
    const uint64_t hash = HashOf(key);
    if (In(Shared, hash) || In(Crossed, hash)) {
        return true;
    }
    for (const std::string& folder : FoldersOf(key)) {
        if (In(Crossed, HashOf(folder))) {
            return true;
        }
    }
    return false;
}

void NameClash::Confirm(const std::string& key, const std::string& shown) {
    const uint64_t hash = HashOf(key);
    if (In(Shared, hash) || In(Crossed, hash)) {
        Names[key].push_back(shown);
    }
    for (const std::string& folder : FoldersOf(key)) {
        if (In(Crossed, HashOf(folder))) {
            Inside[folder].push_back(shown);
        }
    }
}

std::vector<std::string> NameClash::Others(const std::string& key, const std::string& shown) const {
    std::vector<std::string> others;
    if (!In(Shared, HashOf(key))) {
        return others;
    }
    auto it = Names.find(key);
    if (it == Names.end() || it->second.size() < 2) {
        return others;
    }
    bool skipped = false;
    for (const std::string& name : it->second) {
        if (!skipped && name == shown) {
            skipped = true; // the file itself, once
            continue;
        }
        others.push_back(name);
    }
    return others;
}

std::vector<std::string> NameClash::Below(const std::string& key) const {
    if (!In(Crossed, HashOf(key))) {
        return {};
    }
    auto it = Inside.find(key);
    return it == Inside.end() ? std::vector<std::string>() : it->second;
}

std::vector<std::string> NameClash::Above(const std::string& key) const {
    std::vector<std::string> above;
    if (Crossed.empty()) {
        return above;
    }
    for (const std::string& folder : FoldersOf(key)) {
        if (!In(Crossed, HashOf(folder))) {
            continue;
        }
        auto it = Names.find(folder);
        if (it != Names.end()) {
            above.insert(above.end(), it->second.begin(), it->second.end());
        }
    }
    return above;
}

} // namespace qdx
