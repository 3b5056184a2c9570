// Files on Windows: the C run-time's streams and descriptors in binary mode,
// opened without sharing restrictions.
#include "platform/Files.h"

#include "platform/CodePage.h"
#include "platform/FaultSwitch.h"
#include "platform/NameMatch.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <share.h>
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
    const size_t separator = LastSeparator(path, HostCodePage());
    const char* name = separator == std::string_view::npos ? path : path + separator + 1;
    if (ForbiddenInName(name)) {
        return false;
    }
    const DWORD attributes = sys::Attributes(path);
    return attributes == INVALID_FILE_ATTRIBUTES ||
           (MayWrite(path) && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0);
}

bool RemoveOwnFile(const char* path) {
    return sys::Delete(path) != 0;
}

} // namespace plat
