// Files that a folder search found, opened by the paths that
// FolderSearchFoundPath made (FolderSearch.h). These reach exactly the entry
// found, without a lookup that ignores letter case: a file that has gone
// since is missing, never replaced by a variant of its name. Only a regular
// file (or a link to one) opens, and never in a way that waits: a named
// pipe, a socket, a device or a folder fails at once.
#pragma once

#include <cstdint>
#include <cstdio>

namespace plat {

// Opens a found file read-only; the descriptor or -1.
int OpenFoundDescriptor(const char* foundPath);
// Opens a file that the folder search did not see as special (FolderEntry)
// read-only, with *length its length as the open sees it: one open serves
// the length and the header copy. -1 when it cannot be opened; *special then
// tells whether it has become something other than a regular file.
int OpenFoundRegular(const char* foundPath, int64_t* length, bool* special);
// Opens a found file as a binary stream for reading; null on failure.
FILE* OpenFoundStream(const char* foundPath);
// The length of a found file as an open for reading sees it; -1 when it
// cannot be opened. *special tells whether the entry is there but is not a
// regular file.
int64_t FoundFileLength(const char* foundPath, bool* special);

// A folder whose found files are opened by their names: on Linux it is held
// open, so that the path to it is not walked again for each file; on
// Windows its path is kept and each name joined to it.
struct HeldFolder;
// The folder part of a found path (FolderSearchFoundPath without the
// entry's name, "" for the current folder); null when it cannot be held.
HeldFolder* HoldFolder(const char* foundFolder);
// OpenFoundRegular of an entry's name in a held folder.
int OpenFoundRegularIn(const HeldFolder* folder, const char* name, int64_t* length, bool* special);
void ReleaseFolder(HeldFolder* folder);

} // namespace plat
