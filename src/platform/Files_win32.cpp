// Files on Windows: the C run-time's streams and descriptors in binary mode,
// opened without sharing restrictions.
#include "platform/Platform.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

namespace plat {

namespace {

// Windows refuses to write a read-only file. The attribute is looked at here
// as well, so that the rule holds where the system would let a privileged
// user through (Wine run by the superuser).
bool ReadOnlyFile(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WritesFile(const char* mode) {
    return std::strpbrk(mode, "wa+") != nullptr;
}

} // namespace

FILE* OpenStream(const char* path, const char* mode) {
    if (WritesFile(mode) && ReadOnlyFile(path)) {
        errno = EACCES;
        return nullptr;
    }
    return std::fopen(path, mode);
}

bool SeekStream(FILE* stream, uint64_t offset) {
    return _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}
bool SeekStreamEnd(FILE* stream) {
    return _fseeki64(stream, 0, SEEK_END) == 0;
}
int64_t TellStream(FILE* stream) {
    return _ftelli64(stream);
}

int OpenDescriptor(const char* path, Access access, bool createTruncate) {
    int flags = access == Access::Read ? _O_RDONLY : access == Access::Write ? _O_WRONLY : _O_RDWR;
    flags |= _O_BINARY;
    if ((createTruncate || access != Access::Read) && ReadOnlyFile(path)) {
        errno = EACCES;
        return -1;
    }
    if (createTruncate) {
        return _sopen(path, flags | _O_CREAT | _O_TRUNC, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    }
    return _sopen(path, flags, _SH_DENYNO);
}

int32_t ReadDescriptor(int fd, void* buffer, int32_t count) {
    return _read(fd, buffer, static_cast<unsigned>(count));
}

int64_t SeekDescriptor(int fd, int64_t offset) {
    return _lseeki64(fd, offset, SEEK_SET);
}
int CloseDescriptor(int fd) {
    return _close(fd) == 0 ? 0 : -1;
}
int64_t DescriptorLength(int fd) {
    return _filelengthi64(fd);
}

int64_t FileLength(const char* path) {
    int fd = _sopen(path, _O_RDONLY | _O_BINARY, _SH_DENYNO);
    if (fd < 0) {
        return -1;
    }
    int64_t len = _filelengthi64(fd);
    _close(fd);
    return len;
}

bool RemoveFile(const char* path) {
    return DeleteFileA(path) != 0;
}

int OpenFoundDescriptor(const char* foundPath) {
    return _sopen(foundPath, _O_RDONLY | _O_BINARY, _SH_DENYNO);
}

int OpenFoundRegular(const char* foundPath, int64_t* length, bool* special) {
    *special = false; // a Windows folder holds files and folders only
    int fd = _sopen(foundPath, _O_RDONLY | _O_BINARY, _SH_DENYNO);
    if (fd < 0) {
        return -1;
    }
    *length = _filelengthi64(fd);
    if (*length < 0) {
        _close(fd);
        return -1;
    }
    return fd;
}

FILE* OpenFoundStream(const char* foundPath) {
    return std::fopen(foundPath, "rb");
}

int64_t FoundFileLength(const char* foundPath, bool* special) {
    *special = false; // a Windows folder holds files and folders only
    return FileLength(foundPath);
}

} // namespace plat
