// What one folder holds, as the Linux path resolution caches it and as the
// output folder keeps it for each folder that it writes into: the entries'
// names and kinds, matched ignoring ASCII letter case as Windows matches
// them. A name means its exact spelling when the folder holds it, else the
// first of its case variants in byte order. Plain string logic, compiled
// into both builds.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class FolderListing {
  public:
    enum class Kind : uint8_t {
        File,
        Folder,
        Link,    // a symbolic link or another reparse point
        Other,   // a device, pipe or socket
        Unknown, // the listing did not tell; the entry itself must be asked
    };
    struct Entry {
        std::string Name;
        Kind What;
        bool Ours; // written by this run
    };

    // Adds an entry, or updates the one of that exact spelling. The entry
    // stays where it is while the listing lives.
    Entry& Add(std::string_view name, Kind what, bool ours);
    // The entry that a name means; null when there is none.
    Entry* Find(std::string_view name);
    const Entry* Find(std::string_view name) const;
    // Every entry whose name equals name ignoring ASCII letter case: the
    // exact spelling first, then the others in byte order, so that the first
    // is the one that Find gives.
    std::vector<const Entry*> VariantsOf(std::string_view name) const;

    // The entries in the order added.
    const std::deque<Entry>& Entries() const { return Added; }

  private:
    // A table of open addressing over the entries, by a fingerprint of the
    // name in upper case; the case variants of a name share a probe sequence.
    struct Slot {
        uint32_t Check; // the fingerprint's high half
        uint32_t Index; // in Added; kEmpty for a free slot
    };
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

    // The index of the entry that a name means, or kEmpty (the table has at
    // least one free slot); when that is not the exact spelling, *freeSlot
    // is where the exact spelling would go.
    uint32_t Lookup(std::string_view name, uint64_t hash, size_t* freeSlot) const;
    void Grow();

    std::deque<Entry> Added;
    std::vector<Slot> Slots;
};

} // namespace plat
