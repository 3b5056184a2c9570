// Files on Windows: the C run-time's streams and descriptors in binary mode,
// opened without sharing restrictions.
#include "platform/Platform.h"

#include "platform/FaultSwitch.h"
#include "platform/NameMatch.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <new>
#include <share.h>
#include <string>
#include <sys/stat.h>

namespace plat {

namespace {

// Whether a file may be opened for writing: Windows refuses to write a
// read-only file, and the tool never writes through a link or other reparse
// point, which would reach a file somewhere else. The attribute is looked at
// here as well, so that the read-only rule holds where the system would let
// a privileged user through (Wine run by the superuser). Sets errno when not.
bool MayWrite(const char* path) {
    DWORD attributes = sys::Attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        errno = EEXIST;
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        errno = EACCES;
        return false;
    }
    return true;
}

bool WritesFile(const char* mode) {
    return std::strpbrk(mode, "wa+") != nullptr;
}

// A file about to be cut that has other names, perhaps outside the folder,
// loses this name instead, so that the open makes it anew and the other
// names keep what they hold. False (errno set) when the name cannot be
// taken from it.
bool DetachOtherNames(const char* path) {
    HANDLE file = sys::OpenHandle(path, FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return true; // nothing there to cut
        }
        errno = EACCES;
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool told = sys::HandleInfo(file, &info) != FALSE;
    sys::CloseFile(file);
    if (!told || (info.nNumberOfLinks > 1 && !sys::Delete(path))) {
        errno = EACCES;
        return false;
    }
    return true;
}

} // namespace

FILE* OpenStream(const char* path, const char* mode) {
    if (WritesFile(mode) && !MayWrite(path)) {
        return nullptr;
    }
    if (mode[0] == 'w' && !DetachOtherNames(path)) {
        return nullptr;
    }
    return sys::Fopen(path, mode);
}

bool SeekStream(FILE* stream, uint64_t offset) {
    return sys::Fseek(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}
bool SeekStreamEnd(FILE* stream) {
    return sys::Fseek(stream, 0, SEEK_END) == 0;
}
int64_t TellStream(FILE* stream) {
    return sys::Ftell(stream);
}

int OpenDescriptor(const char* path, Access access, bool createTruncate) {
    int flags = access == Access::Read ? _O_RDONLY : access == Access::Write ? _O_WRONLY : _O_RDWR;
    flags |= _O_BINARY;
    if ((createTruncate || access != Access::Read) && !MayWrite(path)) {
        return -1;
    }
    if (createTruncate && !DetachOtherNames(path)) {
        return -1;
    }
    if (createTruncate) {
        return sys::Sopen(path, flags | _O_CREAT | _O_TRUNC, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    }
    return sys::Sopen(path, flags, _SH_DENYNO);
}

int32_t ReadDescriptor(int fd, void* buffer, int32_t count) {
    return sys::Read(fd, buffer, static_cast<unsigned>(count));
}

int64_t SeekDescriptor(int fd, int64_t offset) {
    return sys::Lseek(fd, offset, SEEK_SET);
}
int CloseDescriptor(int fd) {
    return sys::Close(fd) == 0 ? 0 : -1;
}
int64_t DescriptorLength(int fd) {
    return sys::FileLength(fd);
}

int64_t FileLength(const char* path) {
    int fd = sys::Sopen(path, _O_RDONLY | _O_BINARY, _SH_DENYNO);
    if (fd < 0) {
        return -1;
    }
    int64_t len = sys::FileLength(fd);
    sys::Close(fd);
    return len;
}

int OpenRegularDescriptor(const char* path, bool* special) {
    *special = false;
    int fd = sys::Sopen(path, _O_RDONLY | _O_BINARY, _SH_DENYNO);
    if (fd < 0) {
        return -1;
    }
    // A console, a device or a pipe is no file: none is read.
    const DWORD type = sys::FileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
    if (type != FILE_TYPE_DISK) {
        *special = type != FILE_TYPE_UNKNOWN;
        sys::Close(fd);
        errno = *special ? ENXIO : EIO;
        return -1;
    }
    return fd;
}

int OpenRegularDescriptor(const char* path, bool* special, int64_t* length) {
    const int fd = OpenRegularDescriptor(path, special);
    *length = fd >= 0 ? DescriptorLength(fd) : -1;
    return fd;
}

bool IsDeviceName(const char* name) {
    // The name in the code page, as UTF-8 by way of UTF-16; a name too long
    // for a path component is no device name.
    wchar_t wide[MAX_PATH];
    char utf8[4 * MAX_PATH];
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH);
    if (wideLength <= 0) {
        return false;
    }
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr) <= 0) {
        return false;
    }
    return DeviceNameUtf8(utf8);
}

bool RemoveFile(const char* path) {
    // A link or other reparse point of that name is not the tool's file.
    const DWORD attributes = sys::Attributes(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        errno = ELOOP;
        return false;
    }
    return sys::Delete(path) != 0;
}

bool MayCreateFile(const char* path) {
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c) {
        if (IsSeparator(*c)) {
            name = c + 1;
        }
    }
    for (const char* c = name; *c != '\0'; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if ((u >= 1 && u <= 31) || std::strchr("<>:\"|?*", u) != nullptr) {
            return false;
        }
    }
    const DWORD attributes = sys::Attributes(path);
    return attributes == INVALID_FILE_ATTRIBUTES ||
           (MayWrite(path) && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0);
}

bool FoundFileId(const char* foundPath, FileId* id) {
    HANDLE file =
        sys::OpenHandle(foundPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool told = sys::HandleInfo(file, &info) != FALSE;
    sys::CloseFile(file);
    if (told) {
        *id = FileId{info.dwVolumeSerialNumber,
                     (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    }
    return told;
}

bool PathFileId(const char* path, FileId* id) {
    return FoundFileId(path, id);
}

bool RemoveOwnFile(const char* path) {
    return sys::Delete(path) != 0;
}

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
