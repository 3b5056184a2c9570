// Which file a name leads to: two names of one file (links followed, hard
// links alike) give equal identities.
#pragma once

#include <cstdint>

namespace plat {

struct FileId {
    uint64_t Volume = 0;
    uint64_t Index = 0;
    bool operator==(const FileId&) const = default;
};
// Of the file that a tool path names, resolved as the tool's opens and
// creations resolve it (Files.h); false when there is none or it cannot be
// told.
bool PathFileId(const char* path, FileId* id);
// Of the file at a found path (FolderSearchFoundPath), taken exactly.
bool FoundFileId(const char* foundPath, FileId* id);

} // namespace plat
