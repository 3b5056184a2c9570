// The current folder, the folder test and the free disk space.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

// The current folder's path; false when it cannot be read or does not fit.
bool CurrentFolder(char* buffer, size_t size);

// Whether the path, taken exactly as given (no letter-case matching), names
// an existing folder, following links.
bool FolderExists(const char* path);
// Makes the path, taken exactly as given, the current folder.
bool ChangeFolder(const char* path);
// Why FolderExists or ChangeFolder just failed, in the system's words ("No
// such file or directory"), into out (size bytes, at least 1); nothing is
// allocated.
void FolderFailure(char* out, size_t size);

// The extended free-space query. *found tells whether the query exists on
// this system; the result tells whether it answered.
bool FreeSpaceExtended(const char* folder, bool* found, uint64_t* freeBytesToCaller);
// The basic free-space query for the root of the current drive.
bool FreeSpaceBasic(uint32_t* sectorsPerCluster, uint32_t* bytesPerSector, uint32_t* freeClusters);

} // namespace plat
