// Linux implementation of the platform layer.
#include "platform/Platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

namespace plat {

namespace {

// Turns a tool path into a host path. Separators only, for now.
std::string HostPath(const char* path) {
    std::string host(path);
    for (char& c : host) {
        if (c == '\\') {
            c = '/';
        }
    }
    return host;
}

} // namespace

FolderSearch* FolderSearchFirst(const char*, FolderEntry*) {
    return nullptr;
}
bool FolderSearchNext(FolderSearch*, FolderEntry*) {
    return false;
}
void FolderSearchClose(FolderSearch*) {}

FILE* OpenStream(const char* path, const char* mode) {
    return std::fopen(HostPath(path).c_str(), mode);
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
        return ::open(HostPath(path).c_str(), flags | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR);
    }
    return ::open(HostPath(path).c_str(), flags);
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
    int fd = ::open(HostPath(path).c_str(), O_RDONLY);
    if (fd < 0) {
        return -1;
    }
    int64_t len = DescriptorLength(fd);
    ::close(fd);
    return len;
}

bool RemoveFile(const char* path) {
    return ::unlink(HostPath(path).c_str()) == 0;
}

bool CurrentFolder(char* buffer, size_t size) {
    return ::getcwd(buffer, size) != nullptr;
}

bool FreeSpaceExtended(const char* folder, bool* found, uint64_t* freeBytesToCaller) {
    *found = true;
    struct statvfs vfs;
    if (::statvfs(folder, &vfs) != 0) {
        return false;
    }
    *freeBytesToCaller = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return true;
}

bool FreeSpaceBasic(uint32_t* sectorsPerCluster, uint32_t* bytesPerSector, uint32_t* freeClusters) {
    struct statvfs vfs;
    if (::statvfs(".", &vfs) != 0) {
        return false;
    }
    *sectorsPerCluster = 1;
    *bytesPerSector = static_cast<uint32_t>(vfs.f_frsize);
    *freeClusters = vfs.f_bavail > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(vfs.f_bavail);
    return true;
}

static_assert(sizeof(pthread_mutex_t) <= sizeof(LockStorage::Bytes));

void LockCreate(LockStorage* lock) {
    pthread_mutex_init(new (lock->Bytes) pthread_mutex_t, nullptr);
}
void LockEnter(LockStorage* lock) {
    pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(lock->Bytes));
}
void LockLeave(LockStorage* lock) {
    pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(lock->Bytes));
}
void LockDestroy(LockStorage* lock) {
    pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(lock->Bytes));
}
uint32_t CurrentThreadId() {
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

bool StdoutIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

void WaitForKey() {
    if (::isatty(STDIN_FILENO) != 1) {
        return;
    }
    struct termios saved;
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
        return;
    }
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    unsigned char key = 0;
    ssize_t got;
    do {
        got = ::read(STDIN_FILENO, &key, 1);
    } while (got < 0 && errno == EINTR);
    if (got == 1 && key == 0x1B) {
        // An arrow, function or editing key arrives as an escape sequence;
        // take the rest of it so that it does not reach the shell.
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 1;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        unsigned char rest[32];
        while (::read(STDIN_FILENO, rest, sizeof rest) > 0) {
        }
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

} // namespace plat
