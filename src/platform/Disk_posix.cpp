// The current folder and the free disk space on Linux.
#include "platform/Disk.h"

#include "platform/FaultSwitch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace plat {

// getcwd counts the ending null in size: a path of 10 characters needs a buffer of 11, and a
// smaller one gives false.
bool CurrentFolder(char* buffer, size_t size) {
    return ::getcwd(buffer, size) != nullptr;
}

bool FolderExists(const char* path) {
    struct stat st;
    if (sys::Stat(path, &st) != 0) {
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        // stat succeeded here, so errno would otherwise still hold an older, unrelated error.
        errno = ENOTDIR; // for FolderFailure
        return false;
    }
    return true;
}

bool ChangeFolder(const char* path) {
    return !fault::Fails(fault::Op::Open, path) && ::chdir(path) == 0;
}

void FolderFailure(char* out, size_t size) {
    // Reads errno as it stands now, so a call made between the failure and this one can change the
    // text.
    std::snprintf(out, size, "%s", std::strerror(errno));
}

bool FreeSpaceExtended(const char* folder, bool* found, uint64_t* freeBytesToCaller) {
    *found = true;
    struct statvfs vfs;
    if (fault::Fails(fault::Op::Stat) || ::statvfs(folder, &vfs) != 0) {
        return false;
    }
    *freeBytesToCaller = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return true;
}

bool FreeSpaceBasic(uint32_t* sectorsPerCluster, uint32_t* bytesPerSector, uint32_t* freeClusters) {
    struct statvfs vfs;
    // Asks about the file system of the current folder. Each fragment is reported as a cluster of
    // one sector, and a count beyond 32 bits is capped at 0xFFFFFFFF, not wrapped to a small
    // number.
    if (fault::Fails(fault::Op::Stat) || ::statvfs(".", &vfs) != 0) {
        return false;
    }
    *sectorsPerCluster = 1;
    *bytesPerSector = static_cast<uint32_t>(vfs.f_frsize);
    *freeClusters = vfs.f_bavail > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(vfs.f_bavail);
    return true;
}

} // namespace plat
