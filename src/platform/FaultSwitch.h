// The fault switch, for tests of the tool's failure paths. In a build made
// with the CMake option OLVEX_FAULTS, every fallible operation of the
// platform layer (each open, read, write, seek, flush, close, status or
// length query, folder listing, removal) and every allocation through
// operator new passes one process-wide counter. These environment variables,
// read only by that build, drive it:
//   OLVEX_FAULT_AT=n     the n-th operation (from 1) fails as the real call
//                        fails: errno (and on Windows the last error) set, a
//                        short or null result, std::bad_alloc from a throwing
//                        new
//   OLVEX_FAULT_MEMORY_GONE=1
//                        from the n-th operation on, every allocation fails
//                        as well: memory has run out for good, also for the
//                        calls of the C library that allocate (a stream's
//                        open, a folder listing's open, a converter's set-up),
//                        which then fail as they do without memory, the n-th
//                        one too
//   OLVEX_FAULT_MEMORY_SHORT=1
//                        the n-th operation, when it allocates, fails for lack
//                        of memory alone, as for a moment's shortage
//   OLVEX_FAULT_LOG=path one line is appended to the file when the chosen
//                        operation fails ("fault <n> <kind> <what>"), and one
//                        when the process exits ("operations <count>"), so
//                        that a test learns whether n was reached and how
//                        many operations a clean run makes; a clean run (no
//                        OLVEX_FAULT_AT) adds the kind of each operation in
//                        turn ("kinds <letters>", see FaultSwitch.cpp; upper
//                        case for a call that allocates)
// Every other build has none of it: Fails is a constant false and the
// checked calls below are the plain system calls.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace plat::fault {

enum class Op : unsigned char {
    Open,
    Read,
    Write,
    Seek,
    Flush,
    Close,
    Stat, // a status or length query
    List, // a folder listing: its open or one step of it
    Remove,
    Alloc,
};

#if defined(OLVEX_FAULTS)
// Counts one operation; true when it is the one chosen to fail. errno, and
// on Windows the last error, are then set as the real call would set them
// for that kind of operation. what names the file, if any, for the log.
bool Fails(Op op, const char* what = nullptr);
// The same for a call of the C library that allocates memory of its own: it
// also fails, with errno ENOMEM, once memory has run out for good.
bool FailsAllocating(Op op, const char* what = nullptr);
#else
constexpr bool Fails(Op, const char* = nullptr) {
    return false;
}
constexpr bool FailsAllocating(Op, const char* = nullptr) {
    return false;
}
#endif

} // namespace plat::fault

// The system calls of the platform layer, each through the fault switch.
// They take and return what the call they wrap does.
namespace plat::sys {

using fault::Fails;
using fault::FailsAllocating;
using fault::Op;

inline FILE* Fopen(const char* path, const char* mode) {
    return FailsAllocating(Op::Open, path) ? nullptr : std::fopen(path, mode);
}
inline size_t Fread(void* buffer, size_t size, size_t count, FILE* stream) {
    return Fails(Op::Read) ? 0 : std::fread(buffer, size, count, stream);
}
inline size_t Fwrite(const void* buffer, size_t size, size_t count, FILE* stream) {
    return Fails(Op::Write) ? 0 : std::fwrite(buffer, size, count, stream);
}
inline int Fflush(FILE* stream) {
    return Fails(Op::Flush) ? EOF : std::fflush(stream);
}
// A failed close releases the stream all the same, as the real one does.
inline int Fclose(FILE* stream) {
    const bool fails = Fails(Op::Close);
    const int result = std::fclose(stream);
    return fails ? EOF : result;
}

#if defined(_WIN32)

inline int Fseek(FILE* stream, __int64 offset, int origin) {
    return Fails(Op::Seek) ? -1 : _fseeki64(stream, offset, origin);
}
inline __int64 Ftell(FILE* stream) {
    return Fails(Op::Seek) ? -1 : _ftelli64(stream);
}
inline int Sopen(const char* path, int flags, int share, int mode = 0) {
    return Fails(Op::Open, path) ? -1 : _sopen(path, flags, share, mode);
}
inline int Read(int fd, void* buffer, unsigned count) {
    return Fails(Op::Read) ? -1 : _read(fd, buffer, count);
}
inline __int64 Lseek(int fd, __int64 offset, int origin) {
    return Fails(Op::Seek) ? -1 : _lseeki64(fd, offset, origin);
}
inline int Close(int fd) {
    const bool fails = Fails(Op::Close);
    const int result = _close(fd);
    return fails ? -1 : result;
}
inline __int64 FileLength(int fd) {
    return Fails(Op::Stat) ? -1 : _filelengthi64(fd);
}
inline int Truncate(int fd, __int64 length) {
    return Fails(Op::Write) ? EIO : _chsize_s(fd, length);
}
inline DWORD FileType(HANDLE file) {
    return Fails(Op::Stat) ? FILE_TYPE_UNKNOWN : GetFileType(file);
}
inline DWORD Attributes(const char* path) {
    return Fails(Op::Stat, path) ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path);
}
inline BOOL Delete(const char* path) {
    return Fails(Op::Remove, path) ? FALSE : DeleteFileA(path);
}
inline BOOL CreateFolder(const char* path) {
    return Fails(Op::Open, path) ? FALSE : CreateDirectoryA(path, nullptr);
}
inline HANDLE OpenHandle(const char* path, DWORD access, DWORD share, DWORD disposition,
                         DWORD flags) {
    return Fails(Op::Open, path)
               ? INVALID_HANDLE_VALUE
               : CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
}
// A read at an offset of its own: nothing is shared with other threads'
// reads of the file (the file's position moves to its end, as after a seek
// and a read).
inline BOOL ReadHandleAt(HANDLE file, void* buffer, DWORD count, uint64_t offset, DWORD* got) {
    *got = 0;
    if (Fails(Op::Read)) {
        return FALSE;
    }
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ReadFile(file, buffer, count, got, &at);
}
inline BOOL WriteHandle(HANDLE file, const void* buffer, DWORD count, DWORD* written) {
    *written = 0;
    return Fails(Op::Write) ? FALSE : WriteFile(file, buffer, count, written, nullptr);
}
// A failed close releases the handle all the same, as the real one does.
inline BOOL CloseFile(HANDLE file) {
    const bool fails = Fails(Op::Close);
    const BOOL result = CloseHandle(file);
    return fails ? FALSE : result;
}
// Writing a file's buffers out to the disk.
inline BOOL FlushFile(HANDLE file) {
    return Fails(Op::Flush) ? FALSE : FlushFileBuffers(file);
}
// A move changes the folder as a write does.
inline BOOL Move(const char* from, const char* to, DWORD flags) {
    return Fails(Op::Write, to) ? FALSE : MoveFileExA(from, to, flags);
}
// Switching a descriptor to binary mode reopens it, as far as the run-time
// is concerned.
inline int Setmode(int fd, int mode) {
    return Fails(Op::Open) ? -1 : _setmode(fd, mode);
}
inline BOOL ConsoleMode(HANDLE console, DWORD* mode) {
    return Fails(Op::Stat) ? FALSE : GetConsoleMode(console, mode);
}
// What an open handle is: its attributes, volume and file index.
inline BOOL HandleInfo(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
    return Fails(Op::Stat) ? FALSE : GetFileInformationByHandle(file, info);
}
// A folder's listing in the system's code page.
inline HANDLE FindFirstA(const char* pattern, WIN32_FIND_DATAA* data) {
    return Fails(Op::List, pattern) ? INVALID_HANDLE_VALUE : FindFirstFileA(pattern, data);
}
inline BOOL FindNextA(HANDLE search, WIN32_FIND_DATAA* data) {
    return Fails(Op::List) ? FALSE : FindNextFileA(search, data);
}
inline HANDLE FindFirst(const wchar_t* pattern, WIN32_FIND_DATAW* data) {
    return Fails(Op::List) ? INVALID_HANDLE_VALUE : FindFirstFileW(pattern, data);
}
inline BOOL FindNext(HANDLE search, WIN32_FIND_DATAW* data) {
    return Fails(Op::List) ? FALSE : FindNextFileW(search, data);
}

#else

inline int Fseek(FILE* stream, off_t offset, int origin) {
    return Fails(Op::Seek) ? -1 : ::fseeko(stream, offset, origin);
}
inline off_t Ftell(FILE* stream) {
    return Fails(Op::Seek) ? -1 : ::ftello(stream);
}
inline FILE* Fdopen(int fd, const char* mode) {
    return FailsAllocating(Op::Open) ? nullptr : ::fdopen(fd, mode);
}
inline int Open(const char* path, int flags, mode_t mode = 0) {
    return Fails(Op::Open, path) ? -1 : ::open(path, flags, mode);
}
inline int Openat(int dirFd, const char* name, int flags, mode_t mode = 0) {
    return Fails(Op::Open, name) ? -1 : ::openat(dirFd, name, flags, mode);
}
// Creating a folder counts as an open that creates.
inline int Mkdir(const char* path, mode_t mode) {
    return Fails(Op::Open, path) ? -1 : ::mkdir(path, mode);
}
inline int Mkdirat(int dirFd, const char* name, mode_t mode) {
    return Fails(Op::Open, name) ? -1 : ::mkdirat(dirFd, name, mode);
}
inline ssize_t Read(int fd, void* buffer, size_t count) {
    return Fails(Op::Read) ? -1 : ::read(fd, buffer, count);
}
inline ssize_t Write(int fd, const void* buffer, size_t count) {
    return Fails(Op::Write) ? -1 : ::write(fd, buffer, count);
}
inline ssize_t Pread(int fd, void* buffer, size_t count, off_t offset) {
    return Fails(Op::Read) ? -1 : ::pread(fd, buffer, count, offset);
}
inline ssize_t Pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    return Fails(Op::Write) ? -1 : ::pwrite(fd, buffer, count, offset);
}
inline off_t Lseek(int fd, off_t offset, int origin) {
    return Fails(Op::Seek) ? -1 : ::lseek(fd, offset, origin);
}
inline int Close(int fd) {
    const bool fails = Fails(Op::Close);
    const int result = ::close(fd);
    return fails ? -1 : result;
}
inline int Ftruncate(int fd, off_t length) {
    return Fails(Op::Write) ? -1 : ::ftruncate(fd, length);
}
inline int Stat(const char* path, struct stat* st) {
    return Fails(Op::Stat, path) ? -1 : ::stat(path, st);
}
inline int Lstat(const char* path, struct stat* st) {
    return Fails(Op::Stat, path) ? -1 : ::lstat(path, st);
}
inline int Fstat(int fd, struct stat* st) {
    return Fails(Op::Stat) ? -1 : ::fstat(fd, st);
}
inline int Fstatat(int dirFd, const char* name, struct stat* st, int flags) {
    return Fails(Op::Stat, name) ? -1 : ::fstatat(dirFd, name, st, flags);
}
// Setting up a converter allocates: a failure counts as memory running out.
// The C library tells memory that ran out while it loaded the converter as
// it tells a converter that it does not know, with EINVAL, and so does this.
// The log names the side of the conversion that is not UTF-8.
inline iconv_t IconvOpen(const char* to, const char* from) {
    if (Fails(Op::Alloc, std::strcmp(from, "UTF-8") == 0 ? to : from)) {
        errno = EINVAL;
        return reinterpret_cast<iconv_t>(-1);
    }
    return ::iconv_open(to, from);
}
inline int Flock(int fd, int operation) {
    return Fails(Op::Open) ? -1 : ::flock(fd, operation);
}
inline int Unlink(const char* path) {
    return Fails(Op::Remove, path) ? -1 : ::unlink(path);
}
inline int Unlinkat(int dirFd, const char* name, int flags) {
    return Fails(Op::Remove, name) ? -1 : ::unlinkat(dirFd, name, flags);
}
// Writing a file's bytes out to the disk.
inline int Fsync(int fd) {
    return Fails(Op::Flush) ? -1 : ::fsync(fd);
}
// A move or a new link changes the folder as a write does.
inline int Rename(const char* from, const char* to) {
    return Fails(Op::Write, to) ? -1 : ::rename(from, to);
}
inline int Renameat(int fromDir, const char* from, int toDir, const char* to) {
    return Fails(Op::Write, to) ? -1 : ::renameat(fromDir, from, toDir, to);
}
inline int Renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    return Fails(Op::Write, to) ? -1 : ::renameat2(fromDir, from, toDir, to, flags);
}
inline int Linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    return Fails(Op::Write, to) ? -1 : ::linkat(fromDir, from, toDir, to, flags);
}
inline int Isatty(int fd) {
    return Fails(Op::Stat) ? 0 : ::isatty(fd);
}
inline DIR* Opendir(const char* path) {
    return FailsAllocating(Op::List, path) ? nullptr : ::opendir(path);
}
// The listing takes the descriptor over when it opens; it stays the
// caller's when it does not.
inline DIR* Fdopendir(int fd) {
    return FailsAllocating(Op::List) ? nullptr : ::fdopendir(fd);
}
// Null with errno 0 at the end of the listing, with errno set on an error.
inline struct dirent* Readdir(DIR* dir) {
    errno = 0;
    return Fails(Op::List) ? nullptr : ::readdir(dir);
}

#endif

} // namespace plat::sys
