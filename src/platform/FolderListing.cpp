#include "platform/FolderListing.h"

#include "platform/NameMatch.h"

namespace plat {

namespace {

// FNV-1a over the name's bytes in upper case, so that case variants agree.
uint64_t UpperHash(const std::string& name) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(UpperAscii(c));
        hash *= 0x100000001b3ull;
    }
    return hash;
}

} // namespace

FolderListing::Entry* FolderListing::Lookup(const std::string& name, uint64_t hash,
                                            size_t* freeSlot) {
    const size_t mask = Slots.size() - 1;
    const auto check = static_cast<uint32_t>(hash >> 32);
    VariantPick pick(name);
    size_t at = static_cast<size_t>(hash) & mask;
    for (; Slots[at].Index != kEmpty; at = (at + 1) & mask) {
        if (Slots[at].Check == check &&
            pick.Offer(Entries[Slots[at].Index].Name, Slots[at].Index)) {
            return &Entries[pick.Index()];
        }
    }
    *freeSlot = at;
    return pick.Found() ? &Entries[pick.Index()] : nullptr;
}

void FolderListing::Grow() {
    std::vector<Slot> slots(Slots.empty() ? 16 : 2 * Slots.size(), Slot{0, kEmpty});
    const size_t mask = slots.size() - 1;
    for (uint32_t k = 0; k < Entries.size(); ++k) {
        const uint64_t hash = UpperHash(Entries[k].Name);
        size_t at = static_cast<size_t>(hash) & mask;
        while (slots[at].Index != kEmpty) {
            at = (at + 1) & mask;
        }
        slots[at] = Slot{static_cast<uint32_t>(hash >> 32), k};
    }
    Slots.swap(slots);
}

FolderListing::Entry& FolderListing::Add(const std::string& name, Kind what, bool ours) {
    // At most half the slots taken, so that probes stay short.
    if (2 * (Entries.size() + 1) > Slots.size()) {
        Grow();
    }
    const uint64_t hash = UpperHash(name);
    size_t slot = 0;
    Entry* e = Lookup(name, hash, &slot);
    if (e != nullptr && e->Name == name) {
        e->What = what;
        e->Ours = e->Ours || ours;
        return *e;
    }
    Entries.push_back(Entry{name, what, ours});
    Slots[slot] =
        Slot{static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(Entries.size() - 1)};
    return Entries.back();
}

FolderListing::Entry* FolderListing::Find(const std::string& name) {
    if (Slots.empty()) {
        return nullptr;
    }
    size_t slot = 0;
    return Lookup(name, UpperHash(name), &slot);
}

} // namespace plat
