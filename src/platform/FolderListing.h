// What one folder of the output folder holds, listed once when the extraction
// first enters it and then kept up to date as the extraction adds to it, so
// that a name is matched without listing the folder again for every file.
// Names are matched ignoring ASCII letter case, as Windows matches them: the
// exact spelling when the folder holds it, else the first of its case
// variants in byte order. Plain string logic, compiled into both builds.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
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

    // Adds an entry, or updates the one of that exact spelling.
    Entry& Add(const std::string& name, Kind what, bool ours);
    // The entry that a name means; null when there is none.
    Entry* Find(const std::string& name);

  private:
    std::unordered_map<std::string, std::vector<Entry>> ByUpper;
};

} // namespace plat
