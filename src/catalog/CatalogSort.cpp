#include "catalog/CatalogSort.h"

#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

std::vector<size_t> SelectionSortOrder(const std::vector<uint32_t>& hashes) {
    const size_t n = hashes.size();
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) {
        order[i] = i;
    }
    if (n < 2) {
        return order;
    }
    // A min tree over the positions not yet settled; each leaf holds the hash
    // of the item now at its position above the position itself, so the
    // smallest key is the first smallest hash in position order. A settled
    // position holds the largest key.
    constexpr uint64_t kSettled = std::numeric_limits<uint64_t>::max();
    size_t leaves = 1;
    while (leaves < n) {
        leaves <<= 1;
    }
    std::vector<uint64_t> tree(2 * leaves, kSettled);
    auto keyAt = [&](size_t pos) {
        return (static_cast<uint64_t>(hashes[order[pos]]) << 32) | static_cast<uint64_t>(pos);
    };
    auto set = [&](size_t pos, uint64_t key) {
        size_t at = leaves + pos;
        tree[at] = key;
        for (at >>= 1; at > 0; at >>= 1) {
            uint64_t a = tree[2 * at];
            uint64_t b = tree[2 * at + 1];
            tree[at] = a < b ? a : b;
        }
    };
    for (size_t pos = 0; pos < n; ++pos) {
        tree[leaves + pos] = keyAt(pos);
    }
    for (size_t at = leaves - 1; at > 0; --at) {
        uint64_t a = tree[2 * at];
        uint64_t b = tree[2 * at + 1];
        tree[at] = a < b ? a : b;
    }
    for (size_t pos = 0; pos + 1 < n; ++pos) {
        size_t min = static_cast<size_t>(tree[1] & 0xFFFFFFFFu);
        if (min != pos) {
            std::swap(order[pos], order[min]);
            set(min, keyAt(min));
        }
        set(pos, kSettled);
    }
    return order;
}

CatalogEnds SortCatalog(FileNode* head) {
    std::vector<FileNode*> nodes;
    std::vector<uint32_t> hashes;
    FileNode* tail = nullptr;
    for (FileNode* node = head; node != nullptr; node = node->Next) {
        nodes.push_back(node);
        hashes.push_back(node->HashId);
        tail = node;
    }
    if (nodes.size() < 2) {
        return {head, tail};
    }
    // Moving whole records gives the same sequence of contents as exchanging
    // their contents in place; nothing else points into the catalog yet.
    std::vector<size_t> order = SelectionSortOrder(hashes);
    for (size_t k = 1; k < order.size(); ++k) {
        nodes[order[k - 1]]->Next = nodes[order[k]];
    }
    tail = nodes[order.back()];
    tail->Next = nullptr;
    return {nodes[order[0]], tail};
}

namespace {

// Calls found for each record whose packed name an earlier record of the
// sorted catalog has, with that earlier record, until found returns false.
template <typename Found> void EachCaseDuplicate(const FileNode* head, Found&& found) {
    // Equal names hash alike, so after the sort they lie within one run of
    // equal hashes; each run is checked on its own.
    std::unordered_map<std::string, const FileNode*> seen;
    for (const FileNode* node = head; node != nullptr; node = node->Next) {
        bool runGoesOn = node->Next != nullptr && node->Next->HashId == node->HashId;
        if (seen.empty() && !runGoesOn) {
            continue; // a hash of its own
        }
        auto [it, fresh] = seen.emplace(node->Name, node);
        if (!fresh && !found(CaseDuplicate{it->second, node})) {
            return;
        }
        if (!runGoesOn) {
            // Dropped rather than cleared: clearing keeps, and walks, every
            // bucket that a long run grew, for each later run.
            std::unordered_map<std::string, const FileNode*>().swap(seen);
        }
    }
}

} // namespace

std::optional<CaseDuplicate> FindCaseDuplicate(const FileNode* head) {
    std::optional<CaseDuplicate> first;
    EachCaseDuplicate(head, [&](const CaseDuplicate& twins) {
        first = twins;
        return false;
    });
    return first;
}

std::vector<CaseDuplicate> FindCaseDuplicates(const FileNode* head) {
    std::vector<CaseDuplicate> all;
    EachCaseDuplicate(head, [&](const CaseDuplicate& twins) {
        all.push_back(twins);
        return true;
    });
    return all;
}
