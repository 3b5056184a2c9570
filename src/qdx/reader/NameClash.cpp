/*
 * Sorts out which packed names collide, by hash first and by text after. Note must have seen every
 * key before Settle runs once; Settle boils the hashes down to the sorted lists Shared and
 * Crossed, which all later calls search. Confirm then files the shown names under their key texts,
 * and Others, Below and Above answer from those maps, so they are complete when the second round
 * is over. Because the maps go by text, two different keys with equal hashes are not reported as a
 * clash.
 */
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

template <typename Visit> void NameClash::ForEachFolder(const std::string& key, Visit visit) {
    // Keys are in the host's text, split by the one rule; each folder's
    // hash is that of the key up to it, made on the way.
    const uint32_t page = plat::HostCodePage();
    // The hash starts as that of the empty text and is carried on from folder to folder, so a key
    // is hashed once however deep it lies. With separators at 5 and 7, the second step adds just
    // characters 5 and 6. The result has to equal HashOf of the same prefix, or a file and a
    // folder of one name would not meet in Crossed.
    uint64_t hash = KeyFingerprint({});
    size_t hashed = 0;
    for (size_t at = plat::NextSeparator(key, 0, page); at != std::string::npos;
         at = plat::NextSeparator(key, at + 1, page)) {
        hash = KeyFingerprintOn(hash, std::string_view(key).substr(hashed, at - hashed));
        hashed = at;
        // A separator at the very start has no folder name before it.
        if (at > 0) {
            visit(at, hash);
        }
    }
}

void NameClash::Note(const std::string& key) {
    Files.push_back(HashOf(key));
    ForEachFolder(key, [&](size_t, uint64_t hash) { Folders.push_back(hash); });
}

void NameClash::Settle() {
    std::sort(Files.begin(), Files.end());
    for (size_t k = 1; k < Files.size(); ++k) {
        // Equal hashes are neighbours after the sort. For 5, 5, 5, 8 the second 5 is recorded and
        // the third is held back by the look at Shared.back(). Shared comes out ascending, as In
        // needs.
        if (Files[k] == Files[k - 1] && (Shared.empty() || Shared.back() != Files[k])) {
            Shared.push_back(Files[k]);
        }
    }
    std::sort(Folders.begin(), Folders.end());
    Folders.erase(std::unique(Folders.begin(), Folders.end()), Folders.end());
    std::set_intersection(Files.begin(), Files.end(), Folders.begin(), Folders.end(),
                          std::back_inserter(Crossed));
    Crossed.erase(std::unique(Crossed.begin(), Crossed.end()), Crossed.end());
    // Swapping with an empty vector gives the memory back, which clear() would not have to do.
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
    bool crossed = false;
    ForEachFolder(key, [&](size_t, uint64_t folder) { crossed = crossed || In(Crossed, folder); });
    return crossed;
}

void NameClash::Confirm(const std::string& key, const std::string& shown) {
    const uint64_t hash = HashOf(key);
    // Crossed files are kept too, since Above looks up in Names the file that stands where a
    // folder should.
    if (In(Shared, hash) || In(Crossed, hash)) {
        Names[key].push_back(shown);
    }
    ForEachFolder(key, [&](size_t length, uint64_t folder) {
        if (In(Crossed, folder)) {
            Inside[key.substr(0, length)].push_back(shown);
        }
    });
}

std::vector<std::string> NameClash::Others(const std::string& key, const std::string& shown) const {
    std::vector<std::string> others;
    if (!In(Shared, HashOf(key))) {
        return others;
    }
    auto it = Names.find(key);
    // A single name here means that the hash was shared by a different key, not that two files
    // clash.
    if (it == Names.end() || it->second.size() < 2) {
        return others;
    }
    bool skipped = false;
    // Two files may be shown alike. For the names T, T and t, asking for T leaves out one T and
    // returns T and t.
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
    ForEachFolder(key, [&](size_t length, uint64_t folder) {
        if (!In(Crossed, folder)) {
            return;
        }
        auto it = Names.find(key.substr(0, length));
        if (it != Names.end()) {
            above.insert(above.end(), it->second.begin(), it->second.end());
        }
    });
    return above;
}

} // namespace qdx
