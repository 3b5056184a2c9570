// Found files on Linux: opened exactly as found, with O_NONBLOCK so that a
// named pipe never holds the open, and kept only when the open file is a
// regular file.
#include "platform/FoundFiles.h"

#include "platform/FaultSwitch.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// How found files are opened for reading: without waiting, as a named pipe
// with no writer would block an ordinary open.
constexpr int kFoundOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Keeps a descriptor just opened (or -1) only when it is of a regular file;
// -1 otherwise, with *special set when the entry is something else (errno
// EISDIR for a folder, ENXIO for the rest). *st receives the file's status.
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
        errno = S_ISDIR(st->st_mode) ? EISDIR : ENXIO;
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
