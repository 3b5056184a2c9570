// File identities on Linux: the device and inode of the file that a name
// leads to.
#include "platform/FileId.h"

#include "platform/FaultSwitch.h"
#include "platform/PathResolution_posix.h"

#include <cerrno>
#include <new>
#include <string>
#include <sys/stat.h>

namespace plat {

bool FoundFileId(const char* foundPath, FileId* id) {
    struct stat st;
    if (sys::Stat(foundPath, &st) != 0) {
        return false;
    }
    *id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

bool PathFileId(const char* path, FileId* id) {
    try {
        std::string folderKey;
        const std::string target = paths::CreationPath(path, &folderKey);
        return FoundFileId(target.c_str(), id);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
}

} // namespace plat
