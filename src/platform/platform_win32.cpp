// Windows implementation of the platform layer: thin wrappers over Win32 and
// the C run-time.
#include "platform/Platform.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <new>
#include <share.h>
#include <sys/stat.h>

namespace plat {

// Owns one Win32 find handle between calls. FolderSearchFirst creates it only around a valid
// handle, so FolderSearchNext and FolderSearchClose use Handle without testing it.
struct FolderSearch {
    HANDLE Handle;
};

namespace {

void CopyEntry(const WIN32_FIND_DATAA& data, FolderEntry* entry) {
    // lstrcpynA cuts a name that is too long and still ends it with a zero. The sizeof gives the
    // full capacity only while Name is an array, not a pointer.
    lstrcpynA(entry->Name, data.cFileName, sizeof entry->Name);
    entry->Attributes = data.dwFileAttributes;
}

} // namespace

FolderSearch* FolderSearchFirst(const char* pattern, FolderEntry* entry) {
    WIN32_FIND_DATAA data;
    // Win32 delivers the first match together with the handle, so the entry is filled here and
    // FolderSearchNext starts at the second match. No match and a failed search both give null and
    // leave the entry untouched.
    HANDLE handle = FindFirstFileA(pattern, &data);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    // The non-throwing new gives null when memory runs out; the find handle must then be closed
    // here, as no caller would ever receive it.
    FolderSearch* search = new (std::nothrow) FolderSearch{handle};
    if (search == nullptr) {
        FindClose(handle);
        return nullptr;
    }
    CopyEntry(data, entry);
    return search;
}

bool FolderSearchNext(FolderSearch* search, FolderEntry* entry) {
    WIN32_FIND_DATAA data;
    // False means the end of the matches or an error alike. The search stays open in both cases,
    // so the caller still has to pass it to FolderSearchClose.
    if (!FindNextFileA(search->Handle, &data)) {
        return false;
    }
    CopyEntry(data, entry);
    return true;
}

void FolderSearchClose(FolderSearch* search) {
    if (search != nullptr) {
        FindClose(search->Handle);
        delete search;
    }
}

FILE* OpenStream(const char* path, const char* mode) {
    return std::fopen(path, mode);
}

bool SeekStream(FILE* stream, uint64_t offset) {
    // The 64-bit call matters: long has 32 bits on Windows, so plain fseek could not reach past 2
    // GB.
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
    // Without _O_BINARY the run-time would translate line ends and take a Ctrl-Z byte for the end
    // of the file.
    flags |= _O_BINARY;
    if (createTruncate) {
        // The permission argument is read only when _O_CREAT is given, which is why the plain open
        // below omits it. _SH_DENYNO leaves the file open to other handles.
        return _sopen(path, flags | _O_CREAT | _O_TRUNC, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    }
    return _sopen(path, flags, _SH_DENYNO);
}

int32_t ReadDescriptor(int fd, void* buffer, int32_t count) {
    // The count must not be negative, since the cast would turn it into a huge size. The result
    // may be less than the count; 0 means the end of the file and -1 an error.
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
    // The length has to be taken before the descriptor is closed. A failure here gives -1, the
    // same answer as a file that cannot be opened.
    int64_t len = _filelengthi64(fd);
    _close(fd);
    return len;
}

bool RemoveFile(const char* path) {
    return DeleteFileA(path) != 0;
}

bool CurrentFolder(char* buffer, size_t size) {
    // On success the result excludes the closing zero; when the buffer is too small it is the size
    // needed, zero included. For a path of 7 characters, a size of 8 gives 7 and succeeds, while a
    // size of 7 gives 8 and fails.
    DWORD got = GetCurrentDirectoryA(static_cast<DWORD>(size), buffer);
    return got != 0 && got < size;
}

// Two answers come back: *found tells whether the system has the function at all, and the return
// value whether the query worked. *freeBytesToCaller is written only on success.
bool FreeSpaceExtended(const char* folder, bool* found, uint64_t* freeBytesToCaller) {
    using FreeSpaceExFn = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    *found = false;
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    FARPROC proc = kernel != nullptr ? GetProcAddress(kernel, "GetDiskFreeSpaceExA") : nullptr;
    if (proc == nullptr) {
        return false;
    }
    *found = true;
    auto query = reinterpret_cast<FreeSpaceExFn>(reinterpret_cast<void (*)()>(proc));
    ULARGE_INTEGER toCaller, total, totalFree;
    if (!query(folder, &toCaller, &total, &totalFree)) {
        return false;
    }
    *freeBytesToCaller = toCaller.QuadPart;
    return true;
}

bool FreeSpaceBasic(uint32_t* sectorsPerCluster, uint32_t* bytesPerSector, uint32_t* freeClusters) {
    DWORD spc, bps, freeCl, total;
    // A null root asks about the drive of the current folder. The free space is the product of the
    // three results, which can exceed 32 bits: 8 sectors of 512 bytes in 2,000,000 clusters make
    // 8,192,000,000 bytes.
    if (!GetDiskFreeSpaceA(nullptr, &spc, &bps, &freeCl, &total)) {
        return false;
    }
    *sectorsPerCluster = spc;
    *bytesPerSector = bps;
    *freeClusters = freeCl;
    return true;
}

// Stops the build if the opaque storage becomes too small, before LockCreate could construct past
// its end.
static_assert(sizeof(CRITICAL_SECTION) <= sizeof(LockStorage::Bytes));

// Must run before the other lock calls, and LockDestroy after the last of them. The critical
// section lives inside the caller's storage, which must not be moved or copied meanwhile. One
// thread may enter repeatedly but must leave as often.
void LockCreate(LockStorage* lock) {
    InitializeCriticalSection(new (lock->Bytes) CRITICAL_SECTION);
}
void LockEnter(LockStorage* lock) {
    EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->Bytes));
}
void LockLeave(LockStorage* lock) {
    LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->Bytes));
}
void LockDestroy(LockStorage* lock) {
    DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->Bytes));
}
uint32_t CurrentThreadId() {
    return GetCurrentThreadId();
}

bool StdoutIsTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

void WaitForKey() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    // GetConsoleMode fails for a file or a pipe, so redirected input ends the wait at once instead
    // of blocking.
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
        return; // no console: nothing to wait for
    }
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputA(input, &record, 1, &got) || got == 0) {
            return;
        }
        // Mouse, focus and resize events arrive in the same queue, as do key releases, such as
        // that of the Enter key that started the program. None of them may end the wait.
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) {
            continue;
        }
        switch (record.Event.KeyEvent.wVirtualKeyCode) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
        case VK_LWIN:
        case VK_RWIN:
            continue; // a modifier alone does not end the wait
        default:
            return;
        }
    }
}

} // namespace plat
