// What one folder of the output folder holds, listed once when the extraction
// first enters it and then kept up to date as the extraction adds to it, so
// that a name is matched without listing the folder again for every file.
// Names are matched ignoring ASCII letter case, as Windows matches them: the
// exact spelling when the folder holds it, else the first of its case
// variants in byte order. Plain string logic, compiled into both builds.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace plat {

class FolderListing {
  public:
    enum class Kind : uint8_t {
        File,
        Folder,
        Link,  // a symbolic link or another reparse point
        Other, // a device, pipe or socket
    };
    struct Entry {
        std::string Name;
        Kind What;
        bool Ours; // written by this run
    };

    // Adds an entry, or updates the one of that exact spelling. The entry
    // stays where it is while the listing lives.
    Entry& Add(const std::string& name, Kind what, bool ours);
    // The entry that a name means; null when there is none.
    Entry* Find(const std::string& name);

  private:
    // A table of open addressing over the entries, by a fingerprint of the
    // name in upper case; the case variants of a name share a probe sequence.
    struct Slot {
        uint32_t Check; // the fingerprint's high half
        uint32_t Index; // in Entries; kEmpty for a free slot
    };
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

    // The entry that a name means (with at least one free slot in the
    // table); when that is not the exact spelling, *freeSlot is where the
    // exact spelling would go.
    Entry* Lookup(const std::string& name, uint64_t hash, size_t* freeSlot);
    void Grow();

    std::deque<Entry> Entries; // in the order added
    std::vector<Slot> Slots;
};

} // namespace plat
