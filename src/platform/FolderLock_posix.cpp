// The folder lock on Linux: flock on the folder's own descriptor. Nothing is
// created, so nothing is left behind and no link can stand in its place;
// the system drops the lock with the descriptor when the process ends.
#include "platform/FolderLock.h"

#include "platform/FaultSwitch.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace plat {

FolderLockResult LockCurrentFolder(FolderLock* lock) {
    const int folder = sys::Open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return FolderLockResult::Failed;
    }
    if (sys::Flock(folder, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        sys::Close(folder);
        errno = error;
        return error == EWOULDBLOCK ? FolderLockResult::Busy : FolderLockResult::Failed;
    }
    lock->Handle = folder;
    return FolderLockResult::Held;
}

bool FolderLockPossible() {
    const int folder = sys::Open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    sys::Close(folder);
    return true;
}

void ReleaseFolderLock(FolderLock* lock) {
    if (lock->Handle >= 0) {
        sys::Close(static_cast<int>(lock->Handle));
        lock->Handle = -1;
    }
}

} // namespace plat
