// The folder lock on Windows: a hidden file of the tool's own name, opened
// without sharing, so that a second open fails while a build holds it, and
// removed by the system when the handle closes, also when the process is
// killed. A link or a folder of that name is in the way and is left as it is.
#include "platform/FolderLock.h"

#include "platform/FaultSwitch.h"

#include <windows.h>

#include <cerrno>

namespace plat {

FolderLockResult LockCurrentFolder(FolderLock* lock) {
    const DWORD attributes = sys::Attributes(kFolderLockName);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        errno = EEXIST;
        return FolderLockResult::Failed;
    }
    const HANDLE file = sys::OpenHandle(
        kFolderLockName, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS,
        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) {
            errno = EBUSY;
            return FolderLockResult::Busy;
        }
        // A lock file that its holder has closed refuses new opens with
        // access denied until the system has removed it: a build is ending
        // there. A folder that may not be written refuses the same way, with
        // no file of that name.
        const DWORD now = sys::Attributes(kFolderLockName);
        if (error == ERROR_ACCESS_DENIED && now != INVALID_FILE_ATTRIBUTES &&
            (now & FILE_ATTRIBUTE_READONLY) == 0) {
            errno = EBUSY;
            return FolderLockResult::Busy;
        }
        errno = EACCES;
        return FolderLockResult::Failed;
    }
    lock->Handle = reinterpret_cast<intptr_t>(file);
    return FolderLockResult::Held;
}

bool FolderLockPossible() {
    const DWORD attributes = sys::Attributes(kFolderLockName);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return true; // a build creates it; whether it may is the other files' question too
    }
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

void ReleaseFolderLock(FolderLock* lock) {
    if (lock->Handle != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(lock->Handle));
        lock->Handle = -1;
    }
}

} // namespace plat
