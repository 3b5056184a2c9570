// Files on Linux: every open and removal goes through the case-insensitive
// path resolution, so that names behave as they do on Windows.
#include "platform/Platform.h"

#include "platform/PathResolution_posix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// Fails for a folder, as opening a folder as a file does on Windows.
bool RefuseFolder(int fd) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return true;
    }
    return false;
}

bool CreatesFile(const char* mode) {
    return std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr;
}

} // namespace

FILE* OpenStream(const char* path, const char* mode) {
    if (CreatesFile(mode)) {
        std::string folderKey;
        std::string target = paths::CreationPath(path, &folderKey);
        FILE* stream = std::fopen(target.c_str(), mode);
        if (stream != nullptr) {
            paths::Forget(folderKey);
        }
        return stream;
    }
    FILE* stream = nullptr;
    paths::OnExistingPath(path, [&](const std::string& host) {
        stream = std::fopen(host.c_str(), mode);
        if (stream != nullptr && RefuseFolder(::fileno(stream))) {
            std::fclose(stream);
            stream = nullptr;
            errno = EISDIR;
        }
        return stream != nullptr;
    });
    return stream;
}

bool SeekStream(FILE* stream, uint64_t offset) {
    return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}
bool SeekStreamEnd(FILE* stream) {
    return fseeko(stream, 0, SEEK_END) == 0;
}
int64_t TellStream(FILE* stream) {
    return ftello(stream);
}

int OpenDescriptor(const char* path, Access access, bool createTruncate) {
    int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    if (createTruncate) {
        std::string folderKey;
        std::string target = paths::CreationPath(path, &folderKey);
        int fd = ::open(target.c_str(), flags | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            paths::Forget(folderKey);
        }
        return fd;
    }
    int fd = -1;
    paths::OnExistingPath(path, [&](const std::string& host) {
        fd = ::open(host.c_str(), flags);
        if (fd >= 0 && RefuseFolder(fd)) {
            ::close(fd);
            fd = -1;
            errno = EISDIR;
        }
        return fd >= 0;
    });
    return fd;
}

int32_t ReadDescriptor(int fd, void* buffer, int32_t count) {
    ssize_t got = ::read(fd, buffer, static_cast<size_t>(count));
    return static_cast<int32_t>(got);
}

int64_t SeekDescriptor(int fd, int64_t offset) {
    return ::lseek(fd, offset, SEEK_SET);
}
int CloseDescriptor(int fd) {
    return ::close(fd) == 0 ? 0 : -1;
}
int64_t DescriptorLength(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int64_t FileLength(const char* path) {
    int fd = OpenDescriptor(path, Access::Read, false);
    if (fd < 0) {
        return -1;
    }
    int64_t len = DescriptorLength(fd);
    ::close(fd);
    return len;
}

bool RemoveFile(const char* path) {
    std::string removed = paths::OnExistingPath(path, [](const std::string& host) {
        struct stat st;
        if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false; // never a folder, nor a link to one
        }
        return ::unlink(host.c_str()) == 0;
    });
    if (removed.empty()) {
        return false;
    }
    paths::Forget(paths::ParentKey(removed));
    return true;
}

} // namespace plat
