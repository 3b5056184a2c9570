/*
 * Keeps a folder's entries in a deque and finds them through a hash table of indices into it. The
 * hash ignores ASCII case, so a lookup meets the case variants of a name in one probe run and
 * picks among them. Add makes room before it probes, which leaves the free slot that ends each
 * run. Entries are never removed, so no run gets a gap.
 */
#include "platform/FolderListing.h"

#include "platform/NameMatch.h"

#include <algorithm>

namespace plat {

namespace {

// FNV-1a over the name's bytes in upper case, so that case variants agree.
uint64_t UpperHash(std::string_view name) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(UpperAscii(c));
        hash *= 0x100000001b3ull;
    }
    return hash;
}

} // namespace

uint32_t FolderListing::Lookup(std::string_view name, uint64_t hash, size_t* freeSlot) const {
    // The slot count is 16 doubled some number of times, so the mask replaces a modulo: with 16
    // slots, a probe at 15 goes on at 0.
    const size_t mask = Slots.size() - 1;
    const auto check = static_cast<uint32_t>(hash >> 32);
    VariantPick pick(name);
    size_t at = static_cast<size_t>(hash) & mask;
    for (; Slots[at].Index != kEmpty; at = (at + 1) & mask) {
        if (Slots[at].Check == check && pick.Offer(Added[Slots[at].Index].Name, Slots[at].Index)) {
            // *freeSlot stays unwritten on this return.
            return static_cast<uint32_t>(pick.Index());
        }
    }
    *freeSlot = at;
    return pick.Found() ? static_cast<uint32_t>(pick.Index()) : kEmpty;
}

void FolderListing::Grow() {
    std::vector<Slot> slots(Slots.empty() ? 16 : 2 * Slots.size(), Slot{0, kEmpty});
    const size_t mask = slots.size() - 1;
    for (uint32_t k = 0; k < Added.size(); ++k) {
        // A slot keeps only the hash's high half, so the start position needs the name hashed
        // again.
        const uint64_t hash = UpperHash(Added[k].Name);
        size_t at = static_cast<size_t>(hash) & mask;
        while (slots[at].Index != kEmpty) {
            at = (at + 1) & mask;
        }
        slots[at] = Slot{static_cast<uint32_t>(hash >> 32), k};
    }
    Slots.swap(slots);
}

FolderListing::Entry& FolderListing::Add(std::string_view name, Kind what, bool ours) {
    // At most half the slots taken, so that probes stay short.
    if (2 * (Added.size() + 1) > Slots.size()) {
        // The first entry makes 16 slots; the ninth makes 32, since 2 * 9 > 16. Growing after
        // Lookup would make its slot stale.
        Grow();
    }
    const uint64_t hash = UpperHash(name);
    size_t slot = 0;
    const uint32_t found = Lookup(name, hash, &slot);
    // A mere case variant does not count: "A.ini" and "a.ini" become two entries.
    if (found != kEmpty && Added[found].Name == name) {
        Entry& e = Added[found];
        e.What = what;
        // Once set, the mark survives later updates.
        e.Ours = e.Ours || ours;
        return e;
    }
    Added.push_back(Entry{std::string(name), what, ours});
    Slots[slot] = Slot{static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(Added.size() - 1)};
    return Added.back();
}

const FolderListing::Entry* FolderListing::Find(std::string_view name) const {
    // Without slots the mask would wrap round and the probe would read out of bounds.
    if (Slots.empty()) {
        return nullptr;
    }
    size_t slot = 0;
    const uint32_t found = Lookup(name, UpperHash(name), &slot);
    return found != kEmpty ? &Added[found] : nullptr;
}

FolderListing::Entry* FolderListing::Find(std::string_view name) {
    return const_cast<Entry*>(static_cast<const FolderListing*>(this)->Find(name));
}

std::vector<const FolderListing::Entry*> FolderListing::VariantsOf(std::string_view name) const {
    std::vector<const Entry*> variants;
    if (Slots.empty()) {
        return variants;
    }
    const uint64_t hash = UpperHash(name);
    const size_t mask = Slots.size() - 1;
    const auto check = static_cast<uint32_t>(hash >> 32);
    for (size_t at = static_cast<size_t>(hash) & mask; Slots[at].Index != kEmpty;
         at = (at + 1) & mask) {
        const Entry& e = Added[Slots[at].Index];
        if (Slots[at].Check == check && SameIgnoringCase(e.Name, name)) {
            variants.push_back(&e);
        }
    }
    // For "b.ini" the order is "b.ini", "B.INI", "B.ini".
    std::sort(variants.begin(), variants.end(), [name](const Entry* a, const Entry* b) {
        const bool exactA = a->Name == name;
        if (exactA != (b->Name == name)) {
            return exactA;
        }
        return a->Name < b->Name;
    });
    return variants;
}

} // namespace plat
