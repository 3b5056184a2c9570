// Files on Linux: every open and removal by the tool's own path texts goes
// through the case-insensitive path resolution, so that names behave as they
// do on Windows. The read-only attribute and the characters that Windows
// forbids in names are checked here, since Linux knows neither (and lets the
// superuser write any file).
#include "platform/Files.h"

#include "platform/FaultSwitch.h"
#include "platform/FoundFiles.h"
#include "platform/NameMatch.h"
#include "platform/PathResolution_posix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// Fails for a folder, as opening a folder as a file does on Windows.
bool RefuseFolder(int fd) {
    struct stat st;
    if (sys::Fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return true;
    }
    return false;
}

bool ReadOnlyMode(const struct stat& st) {
    return !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

// Fails for a file whose owner may not write it: Windows opens a read-only
// file for reading only.
bool RefuseReadOnly(int fd) {
    struct stat st;
    if (sys::Fstat(fd, &st) == 0 && ReadOnlyMode(st)) {
        errno = EACCES;
        return true;
    }
    return false;
}

bool CreatesFile(const char* mode) {
    return std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr;
}

bool WritesFile(const char* mode) {
    return CreatesFile(mode) || std::strchr(mode, '+') != nullptr;
}

// Whether a file may be created at target as Windows would create it: its
// name holds no forbidden character, and an existing file there is not
// read-only. Sets errno when not.
bool MayCreate(const char* target) {
    const char* slash = std::strrchr(target, '/');
    if (ForbiddenInName(slash == nullptr ? target : slash + 1)) {
        errno = EINVAL;
        return false;
    }
    struct stat st;
    if (sys::Stat(target, &st) == 0 && ReadOnlyMode(st)) {
        errno = EACCES;
        return false;
    }
    return true;
}

// Closes a descriptor that a failed creation opened, removes the file when
// that creation made it, and leaves errno as error.
void DropCreated(int fd, const char* target, bool created, int error) {
    sys::Close(fd);
    if (created) {
        sys::Unlink(target);
    }
    errno = error;
}

// Opens a file of the tool's own for creation, never through a link: a link
// of that name is in the way, as a folder is, and is left as it is; so is
// anything else that is not a regular file. O_NONBLOCK keeps a named pipe
// from holding the open. Nothing is cut yet; *created tells whether the file
// is new, so that a later step that fails can take it away again.
int OpenForCreation(const char* target, int flags, mode_t permissions, bool* created) {
    const int base = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = sys::Open(target, base | O_CREAT | O_EXCL, permissions);
    *created = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
        fd = sys::Open(target, base);
    }
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    int error = 0;
    if (sys::Fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = EEXIST;
    } else if (!*created && (flags & O_TRUNC) != 0 && st.st_nlink > 1) {
        // A file with other names, perhaps outside the folder, is not cut:
        // this name is taken from it and made anew, so that the other names
        // keep what they hold.
        sys::Close(fd);
        if (sys::Unlink(target) != 0) {
            return -1;
        }
        return OpenForCreation(target, flags, permissions, created);
    } else if (::fcntl(fd, F_SETFL, flags & O_APPEND) != 0) {
        error = errno;
    }
    if (error != 0) {
        DropCreated(fd, target, *created, error);
        return -1;
    }
    return fd;
}

// The open flags of a stream mode ("rb+", "wb", "wb+", "ab").
int StreamFlags(const char* mode) {
    const bool both = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'w':
        return (both ? O_RDWR : O_WRONLY) | O_TRUNC;
    case 'a':
        return (both ? O_RDWR : O_WRONLY) | O_APPEND;
    default:
        return both ? O_RDWR : O_RDONLY;
    }
}

// A stream on a descriptor; the descriptor is closed when the stream cannot
// be made.
FILE* StreamOn(int fd, const char* mode) {
    if (fd < 0) {
        return nullptr;
    }
    FILE* stream = sys::Fdopen(fd, mode);
    if (stream == nullptr) {
        const int error = errno;
        sys::Close(fd);
        errno = error;
    }
    return stream;
}

// Creates or truncates a file of the tool's own as a stream. The truncation
// comes last, after every step that can fail, so that a failure cuts nothing.
FILE* CreateStream(const char* target, const char* mode) {
    const int flags = StreamFlags(mode);
    bool created = false;
    const int fd = OpenForCreation(target, flags, 0666, &created);
    if (fd < 0) {
        return nullptr;
    }
    FILE* stream = sys::Fdopen(fd, mode);
    if (stream == nullptr) {
        DropCreated(fd, target, created, errno);
        return nullptr;
    }
    if ((flags & O_TRUNC) != 0 && !created && sys::Ftruncate(fd, 0) != 0) {
        const int error = errno;
        std::fclose(stream);
        errno = error;
        return nullptr;
    }
    return stream;
}

// The same as a descriptor, created or truncated.
int CreateDescriptor(const char* target, int flags, mode_t permissions) {
    bool created = false;
    const int fd = OpenForCreation(target, flags, permissions, &created);
    if (fd >= 0 && !created && sys::Ftruncate(fd, 0) != 0) {
        DropCreated(fd, target, false, errno);
        return -1;
    }
    return fd;
}

// Opens an existing file for writing as a stream, never through a link.
FILE* OpenStreamNoFollow(const char* host, const char* mode) {
    return StreamOn(sys::Open(host, StreamFlags(mode) | O_NOFOLLOW | O_CLOEXEC), mode);
}

// Runs body, which allocates, and gives failed when memory runs out.
template <typename Result, typename Body> Result Guarded(Result failed, Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return failed;
    }
}

// The tool's path text as a host path, '/' between folders, in a buffer of
// the caller's; false when it does not fit.
bool HostPathInto(const char* path, char* out, size_t size) {
    size_t n = 0;
    for (; path[n] != '\0'; ++n) {
        if (n + 1 >= size) {
            errno = ENAMETOOLONG;
            return false;
        }
        out[n] = path[n] == '\\' ? '/' : path[n];
    }
    out[n] = '\0';
    return true;
}

// Removes the file at a host path unless it is a folder, a link or read-only.
bool RemoveHost(const char* host, bool own) {
    if (own) {
        // The run's own file goes whatever its mode: no look first, which
        // could fail and leave it.
        return sys::Unlink(host) == 0;
    }
    struct stat st;
    if (sys::Lstat(host, &st) != 0) {
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return false; // a link in place of a file of the tool's is not the tool's
    }
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false; // never a folder, nor a link to one
    }
    if (ReadOnlyMode(st)) {
        errno = EACCES;
        return false; // Windows does not delete a read-only file
    }
    return sys::Unlink(host) == 0;
}

} // namespace

FILE* OpenStream(const char* path, const char* mode) {
    if (CreatesFile(mode)) {
        FILE* stream = nullptr;
        std::string folderKey;
        Guarded(false, [&] {
            std::string target = paths::CreationPath(path, &folderKey);
            if (MayCreate(target.c_str())) {
                stream = CreateStream(target.c_str(), mode);
            }
            return true;
        });
        if (stream != nullptr) {
            paths::Forget(folderKey);
        }
        return stream;
    }
    const bool writes = WritesFile(mode);
    FILE* stream = nullptr;
    Guarded(std::string(), [&] {
        return paths::OnExistingPath(path, [&](const std::string& host) {
            // A file opened for writing is the tool's own: never one that a
            // link stands for.
            stream =
                writes ? OpenStreamNoFollow(host.c_str(), mode) : sys::Fopen(host.c_str(), mode);
            if (stream != nullptr &&
                (RefuseFolder(::fileno(stream)) || (writes && RefuseReadOnly(::fileno(stream))))) {
                int error = errno;
                std::fclose(stream);
                stream = nullptr;
                errno = error;
            }
            return stream != nullptr;
        });
    });
    return stream;
}

int OpenDescriptor(const char* path, Access access, bool createTruncate) {
    int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    if (createTruncate) {
        int fd = -1;
        std::string folderKey;
        Guarded(false, [&] {
            std::string target = paths::CreationPath(path, &folderKey);
            if (MayCreate(target.c_str())) {
                fd = CreateDescriptor(target.c_str(), flags, S_IRUSR | S_IWUSR);
            }
            return true;
        });
        if (fd >= 0) {
            paths::Forget(folderKey);
        }
        return fd;
    }
    const bool writes = access != Access::Read;
    int fd = -1;
    Guarded(std::string(), [&] {
        return paths::OnExistingPath(path, [&](const std::string& host) {
            fd = sys::Open(host.c_str(), flags | (writes ? O_NOFOLLOW : 0));
            if (fd >= 0 && (RefuseFolder(fd) || (writes && RefuseReadOnly(fd)))) {
                int error = errno;
                ::close(fd);
                fd = -1;
                errno = error;
            }
            return fd >= 0;
        });
    });
    return fd;
}

int64_t DescriptorLength(int fd) {
    struct stat st;
    return sys::Fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int64_t FileLength(const char* path) {
    int fd = OpenDescriptor(path, Access::Read, false);
    if (fd < 0) {
        return -1;
    }
    int64_t len = DescriptorLength(fd);
    sys::Close(fd);
    return len;
}

bool IsDeviceName(const char* name) {
    return DeviceNameUtf8(name);
}

int OpenRegularDescriptor(const char* path, bool* special) {
    int64_t length;
    return OpenRegularDescriptor(path, special, &length);
}

int OpenRegularDescriptor(const char* path, bool* special, int64_t* length) {
    *special = false;
    *length = -1;
    int fd = -1;
    Guarded(std::string(), [&] {
        return paths::OnExistingPath(path, [&](const std::string& host) {
            fd = OpenFoundRegular(host.c_str(), length, special);
            return fd >= 0 || *special;
        });
    });
    return fd;
}

namespace {

bool Remove(const char* path, bool own) {
    // The name as given first, in a buffer of its own: this is the removal
    // of a failure's clean-up, which must work with no memory left.
    char exact[4096];
    if (HostPathInto(path, exact, sizeof exact)) {
        if (exact[0] == '\0') {
            errno = ENOENT;
            return false;
        }
        if (RemoveHost(exact, own)) {
            paths::ForgetParentOf(exact);
            return true;
        }
        if (errno != ENOENT && errno != ENOTDIR) {
            return false;
        }
    }
    std::string removed = Guarded(std::string(), [&] {
        return paths::OnExistingPath(
            path, [own](const std::string& host) { return RemoveHost(host.c_str(), own); });
    });
    if (removed.empty()) {
        return false;
    }
    paths::ForgetParentOf(removed.c_str());
    return true;
}

} // namespace

bool RemoveFile(const char* path) {
    return Remove(path, false);
}

bool MayCreateFile(const char* path) {
    return Guarded(false, [&] {
        std::string folderKey;
        const std::string target = paths::CreationPath(path, &folderKey);
        if (!MayCreate(target.c_str())) {
            return false;
        }
        struct stat st;
        if (sys::Lstat(target.c_str(), &st) != 0) {
            return errno == ENOENT;
        }
        return S_ISREG(st.st_mode);
    });
}

bool RemoveOwnFile(const char* path) {
    return Remove(path, true);
}

} // namespace plat
