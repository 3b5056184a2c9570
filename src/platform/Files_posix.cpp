// Files on Linux: every open and removal by the tool's own path texts goes
// through the case-insensitive path resolution, so that names behave as they
// do on Windows; found paths are taken as they are. The read-only attribute
// and the characters that Windows forbids in names are checked here, since
// Linux knows neither (and lets the superuser write any file).
#include "platform/Platform.h"

#include "platform/FaultSwitch.h"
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

// Characters that Windows does not allow in a file name.
bool ForbiddenInName(unsigned char c) {
    return (c >= 1 && c <= 31) || std::strchr("<>:\"|?*", c) != nullptr;
}

// Whether a file may be created at target as Windows would create it: its
// name holds no forbidden character, and an existing file there is not
// read-only. Sets errno when not.
bool MayCreate(const char* target) {
    const char* slash = std::strrchr(target, '/');
    const char* name = slash == nullptr ? target : slash + 1;
    for (const char* c = name; *c != '\0'; ++c) {
        if (ForbiddenInName(static_cast<unsigned char>(*c))) {
            errno = EINVAL;
            return false;
        }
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

// How found files are opened for reading: without waiting, as a named pipe
// with no writer would block an ordinary open.
constexpr int kFoundOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Keeps a descriptor just opened (or -1) only when it is of a regular file;
// -1 otherwise, with *special set when the entry is something else. *st
// receives the file's status.
int KeepIfRegular(int fd, bool* special, struct stat* st) {
    if (fd < 0) {
        return -1;
    }
    if (sys::Fstat(fd, st) != 0) {
        const int error = errno;
        sys::Close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        *special = true;
        sys::Close(fd);
        errno = ENXIO;
        return -1;
    }
    return fd;
}

// Opens a found file read-only, kept only when it is a regular file (see
// KeepIfRegular).
int OpenIfRegular(const char* foundPath, bool* special, struct stat* st) {
    return KeepIfRegular(sys::Open(foundPath, kFoundOpenFlags), special, st);
}

// Opens a found regular file read-only; a device is not opened at all.
// Returns the descriptor, in blocking mode again when blocking is set, or
// -1; *st receives the file's status.
int OpenRegular(const char* foundPath, bool blocking, bool* special, struct stat* st) {
    *special = false;
    if (sys::Stat(foundPath, st) != 0) {
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        *special = true;
        errno = S_ISDIR(st->st_mode) ? EISDIR : ENXIO;
        return -1;
    }
    // The entry may have been replaced between the two looks.
    int fd = OpenIfRegular(foundPath, special, st);
    if (fd < 0) {
        return -1;
    }
    // No other status flag was set, so clearing them all clears O_NONBLOCK.
    if (blocking && ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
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

bool SeekStream(FILE* stream, uint64_t offset) {
    return sys::Fseek(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}
bool SeekStreamEnd(FILE* stream) {
    return sys::Fseek(stream, 0, SEEK_END) == 0;
}
int64_t TellStream(FILE* stream) {
    return sys::Ftell(stream);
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

int32_t ReadDescriptor(int fd, void* buffer, int32_t count) {
    ssize_t got = sys::Read(fd, buffer, static_cast<size_t>(count));
    return static_cast<int32_t>(got);
}

int64_t SeekDescriptor(int fd, int64_t offset) {
    return sys::Lseek(fd, offset, SEEK_SET);
}
int CloseDescriptor(int fd) {
    return sys::Close(fd) == 0 ? 0 : -1;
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
            struct stat st;
            // A regular file reads the same with O_NONBLOCK set, so it stays
            // set.
            fd = OpenIfRegular(host.c_str(), special, &st);
            if (*special) {
                errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
            }
            if (fd >= 0) {
                *length = static_cast<int64_t>(st.st_size);
            }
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

bool FoundFileId(const char* foundPath, FileId* id) {
    struct stat st;
    if (sys::Stat(foundPath, &st) != 0) {
        return false;
    }
    *id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

bool PathFileId(const char* path, FileId* id) {
    return Guarded(false, [&] {
        std::string folderKey;
        const std::string target = paths::CreationPath(path, &folderKey);
        return FoundFileId(target.c_str(), id);
    });
}

bool RemoveOwnFile(const char* path) {
    return Remove(path, true);
}

int OpenFoundDescriptor(const char* foundPath) {
    bool special;
    struct stat st;
    return OpenRegular(foundPath, true, &special, &st);
}

int OpenFoundRegular(const char* foundPath, int64_t* length, bool* special) {
    *special = false;
    // The search has seen a regular file here, so the look before the open
    // is left out; the status after it still tells if the entry changed.
    struct stat st;
    int fd = OpenIfRegular(foundPath, special, &st);
    if (fd >= 0) {
        // A regular file reads the same with O_NONBLOCK set, so it stays set.
        *length = static_cast<int64_t>(st.st_size);
    }
    return fd;
}

struct HeldFolder {
    int Fd;
};

HeldFolder* HoldFolder(const char* foundFolder) {
    const char* path = foundFolder[0] == '\0' ? "." : foundFolder;
    // Only named through: O_PATH needs no permission to read the folder.
    const int fd = sys::Open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    HeldFolder* held = new (std::nothrow) HeldFolder{fd};
    if (held == nullptr) {
        sys::Close(fd);
        errno = ENOMEM;
    }
    return held;
}

int OpenFoundRegularIn(const HeldFolder* folder, const char* name, int64_t* length, bool* special) {
    *special = false;
    struct stat st;
    const int fd = KeepIfRegular(sys::Openat(folder->Fd, name, kFoundOpenFlags), special, &st);
    if (fd >= 0) {
        // A regular file reads the same with O_NONBLOCK set, so it stays set.
        *length = static_cast<int64_t>(st.st_size);
    }
    return fd;
}

void ReleaseFolder(HeldFolder* folder) {
    if (folder != nullptr) {
        sys::Close(folder->Fd);
        delete folder;
    }
}

FILE* OpenFoundStream(const char* foundPath) {
    int fd = OpenFoundDescriptor(foundPath);
    if (fd < 0) {
        return nullptr;
    }
    FILE* stream = sys::Fdopen(fd, "rb");
    if (stream == nullptr) {
        ::close(fd);
    }
    return stream;
}

int64_t FoundFileLength(const char* foundPath, bool* special) {
    struct stat st;
    int fd = OpenRegular(foundPath, false, special, &st);
    if (fd < 0) {
        return -1;
    }
    sys::Close(fd);
    return static_cast<int64_t>(st.st_size);
}

} // namespace plat
