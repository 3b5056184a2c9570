// Found files on Windows: the C run-time's descriptors and streams on the
// found paths, which the system takes as they are.
#include "platform/FoundFiles.h"

#include "platform/FaultSwitch.h"
#include "platform/Files.h"

#include <windows.h>

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <new>
#include <share.h>
#include <string>

namespace plat {

int OpenFoundDescriptor(const char* foundPath) {
    return sys::Sopen(foundPath, _O_RDONLY | _O_BINARY, _SH_DENYNO);
}

int OpenFoundRegular(const char* foundPath, int64_t* length, bool* special) {
    *special = false; // a Windows folder holds files and folders only
    int fd = sys::Sopen(foundPath, _O_RDONLY | _O_BINARY, _SH_DENYNO);
    if (fd < 0) {
        return -1;
    }
    *length = sys::FileLength(fd);
    if (*length < 0) {
        sys::Close(fd);
        return -1;
    }
    return fd;
}

struct HeldFolder {
    std::string Path;
};

HeldFolder* HoldFolder(const char* foundFolder) {
    // As on Linux, only a folder that is there now is held.
    const DWORD attributes = sys::Attributes(foundFolder[0] == '\0' ? "." : foundFolder);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        errno = ENOENT;
        return nullptr;
    }
    try {
        return new HeldFolder{foundFolder};
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return nullptr;
    }
}

int OpenFoundRegularIn(const HeldFolder* folder, const char* name, int64_t* length, bool* special) {
    *special = false;
    try {
        return OpenFoundRegular((folder->Path + name).c_str(), length, special);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return -1;
    }
}

void ReleaseFolder(HeldFolder* folder) {
    delete folder;
}

FILE* OpenFoundStream(const char* foundPath) {
    return sys::Fopen(foundPath, "rb");
}

int64_t FoundFileLength(const char* foundPath, bool* special) {
    *special = false; // a Windows folder holds files and folders only
    return FileLength(foundPath);
}

} // namespace plat
