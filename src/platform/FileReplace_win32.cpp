// Replacing a file on Windows: FlushFileBuffers, then MoveFileEx with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, which replaces the old
// file in one step and returns once the move is on the disk.
#include "platform/FileReplace.h"

#include "platform/FaultSwitch.h"

#include <windows.h>

#include <cerrno>

namespace plat {

bool SyncFile(const char* path) {
    HANDLE file =
        sys::OpenHandle(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) {
        errno = EACCES;
        return false;
    }
    const bool flushed = sys::FlushFile(file) != FALSE;
    const bool closed = sys::CloseFile(file) != FALSE;
    if (!flushed || !closed) {
        errno = EIO;
        return false;
    }
    return true;
}

namespace replace {

ReplaceResult MoveOver(const char* fresh, const char* target) {
    if (sys::Move(fresh, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE) {
        return ReplaceResult::Replaced;
    }
    switch (GetLastError()) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:
        // The rules have found nothing in the way that the system would refuse
        // on its own account: the old file is open in a program that does not
        // let it be deleted (the launcher, as a rule).
        errno = EACCES;
        return ReplaceResult::Held;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        errno = ENOMEM;
        return ReplaceResult::Failed;
    default:
        errno = EIO;
        return ReplaceResult::Failed;
    }
}

} // namespace replace

} // namespace plat
