// The build lock of a folder: at most one build at a time in one game
// folder, whatever starts them. The lock is held until it is released or the
// process ends, however it ends; a process that was killed holds nothing.
#pragma once

#include <cstdint>

namespace plat {

enum class FolderLockResult {
    Held,   // this process holds the lock
    Busy,   // another process holds it
    Failed, // the lock could not be taken: errno says why
};

// What a held lock keeps open; released by ReleaseFolderLock or at exit.
struct FolderLock {
    intptr_t Handle = -1;
};

// Takes the lock of the current folder without waiting. On Linux it is a
// lock on the folder itself, so that no file is created and no link is
// followed; on Windows a hidden file of the tool's own name
// (kFolderLockName), opened without sharing and removed by the system when
// its holder closes it or ends.
FolderLockResult LockCurrentFolder(FolderLock* lock);
void ReleaseFolderLock(FolderLock* lock);

// Whether the lock of the current folder could be taken by this process as
// far as the folder's permissions and contents tell, without taking it or
// creating anything: Linux opens the folder for reading (so it must be
// listable), Windows creates the lock file (a folder or link of its name is
// in the way). Whether another build holds it now is not asked.
bool FolderLockPossible();

constexpr const char* kFolderLockName = "Olvex_campaign_build.lock";

} // namespace plat
