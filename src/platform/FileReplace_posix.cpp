// Replacing a file on Linux: fsync, then rename, which swaps the names in one
// step. Both names are matched ignoring letter case, as they were when the
// files were created.
#include "platform/FileReplace.h"

#include "platform/FaultSwitch.h"
#include "platform/PathResolution_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string>

namespace plat {

bool SyncFile(const char* path) {
    try {
        std::string folderKey;
        const std::string host = paths::CreationPath(path, &folderKey);
        const int fd = sys::Open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        const bool synced = sys::Fsync(fd) == 0;
        const int error = errno;
        const bool closed = sys::Close(fd) == 0;
        if (!synced) {
            errno = error;
        }
        return synced && closed;
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
}

namespace replace {

ReplaceResult MoveOver(const char* fresh, const char* target) {
    try {
        std::string folderKey;
        const std::string from = paths::CreationPath(fresh, &folderKey);
        const std::string to = paths::CreationPath(target, &folderKey);
        const int moved = sys::Rename(from.c_str(), to.c_str());
        const int error = errno;
        // Both names of the folder changed, whatever the result.
        paths::Forget(folderKey);
        errno = error;
        if (moved == 0) {
            return ReplaceResult::Replaced;
        }
        return error == EISDIR || error == ENOTEMPTY || error == EEXIST ? ReplaceResult::InTheWay
                                                                        : ReplaceResult::Failed;
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return ReplaceResult::Failed;
    }
}

} // namespace replace

} // namespace plat
