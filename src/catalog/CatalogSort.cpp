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

namespace {

// The records of a catalog in their order, and their hashes.
struct CatalogTable {
    std::vector<FileNode*> Nodes;
    std::vector<uint32_t> Hashes;
    FileNode* Tail = nullptr;
};

CatalogTable TableOf(FileNode* head) {
    CatalogTable table;
    for (FileNode* node = head; node != nullptr; node = node->Next) {
        table.Nodes.push_back(node);
        table.Hashes.push_back(node->HashId);
        table.Tail = node;
    }
    return table;
}

} // namespace

CatalogEnds SortCatalog(FileNode* head) {
    CatalogTable table = TableOf(head);
    std::vector<FileNode*>& nodes = table.Nodes;
    if (nodes.size() < 2) {
        return {head, table.Tail};
    }
    // Moving whole records gives the same sequence of contents as exchanging
    // their contents in place; nothing else points into the catalog yet.
    std::vector<size_t> order = SelectionSortOrder(table.Hashes);
    for (size_t k = 1; k < order.size(); ++k) {
        nodes[order[k - 1]]->Next = nodes[order[k]];
    }
    FileNode* tail = nodes[order.back()];
    tail->Next = nullptr;
    return {nodes[order[0]], tail};
}

CatalogEnds SortCatalogInPlace(FileNode* head) {
    CatalogTable table = TableOf(head);
    std::vector<FileNode*>& nodes = table.Nodes;
    const size_t n = nodes.size();
    if (n < 2) {
        return {head, table.Tail};
    }
    std::vector<size_t> order = SelectionSortOrder(table.Hashes);
    // Place d (the d-th record scanned) takes the contents of catalog
    // position n - 1 - d, which are those of place order[n - 1 - d]. Each
    // cycle of that permutation is followed once, with one record held
    // aside; an entry of order that has been used is marked as done.
    constexpr size_t kDone = std::numeric_limits<size_t>::max();
    for (size_t first = 0; first < n; ++first) {
        if (order[n - 1 - first] == kDone) {
            continue;
        }
        FileNode held = std::move(*nodes[first]);
        for (size_t place = first;;) {
            const size_t from = order[n - 1 - place];
            order[n - 1 - place] = kDone;
            if (from == first) {
                *nodes[place] = std::move(held);
                break;
            }
            *nodes[place] = std::move(*nodes[from]);
            place = from;
        }
    }
    for (size_t place = n - 1; place > 0; --place) {
        nodes[place]->Next = nodes[place - 1];
    }
    nodes[0]->Next = nullptr;
    return {nodes[n - 1], nodes[0]};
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
