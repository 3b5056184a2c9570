// The fault switch's counter and the allocation functions that pass it,
// built only with OLVEX_FAULTS (see FaultSwitch.h). Nothing here allocates
// through operator new or passes the counter itself: the log is written
// with plain system calls and fixed buffers.
#include "platform/FaultSwitch.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace plat::fault {

namespace {

// The kinds of the first operations of a clean run, one letter each.
constexpr size_t kTracedKinds = 1 << 16;

struct Switch {
    bool Loaded = false;
    uint64_t FailAt = 0;      // 0: nothing fails
    bool MemoryGone = false;  // every allocation after FailAt fails too
    bool MemoryShort = false; // FailAt, when it allocates, fails for lack of memory
    // Counted by every thread of the process: which thread's operation is
    // the n-th may vary from run to run, but each number is given once.
    std::atomic<uint64_t> Count{0};
    const char* LogPath = nullptr;
    char Kinds[kTracedKinds] = {};
};

// Constant-initialised, so that an allocation made before any constructor
// runs finds it ready; no destructor, so that it outlives every other object.
constinit Switch gSwitch;

// One letter per kind, for the trace of a clean run; upper case for a call
// that allocates memory of its own.
char LetterOf(Op op, bool allocates) {
    static constexpr char kLetters[] = "orwsfctlda";
    const char letter = kLetters[static_cast<size_t>(op)];
    return allocates && op != Op::Alloc ? static_cast<char>(letter - 'a' + 'A') : letter;
}

const char* NameOf(Op op) {
    switch (op) {
    case Op::Open:
        return "open";
    case Op::Read:
        return "read";
    case Op::Write:
        return "write";
    case Op::Seek:
        return "seek";
    case Op::Flush:
        return "flush";
    case Op::Close:
        return "close";
    case Op::Stat:
        return "stat";
    case Op::List:
        return "list";
    case Op::Remove:
        return "remove";
    case Op::Alloc:
        return "alloc";
    }
    return "?";
}

void AppendToLog(const char* text, size_t length) {
    if (gSwitch.LogPath == nullptr) {
        return;
    }
#if defined(_WIN32)
    HANDLE file = CreateFileA(gSwitch.LogPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr);
        CloseHandle(file);
    }
#else
    int fd = ::open(gSwitch.LogPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] ssize_t written = ::write(fd, text, length);
        ::close(fd);
    }
#endif
}

// At the exit: the count, and for a clean run the kinds of the operations
// in their order (o open, r read, w write, s seek, f flush, c close, t
// status, l listing, d removal, a allocation; O and L for an open and a
// listing that allocate).
void LogCount() {
    char line[64];
    int n = std::snprintf(line, sizeof line, "operations %llu\n",
                          static_cast<unsigned long long>(gSwitch.Count.load()));
    AppendToLog(line, static_cast<size_t>(n));
    if (gSwitch.FailAt == 0) {
        const uint64_t count = gSwitch.Count.load();
        const size_t traced = count < kTracedKinds ? static_cast<size_t>(count) : kTracedKinds;
        AppendToLog("kinds ", 6);
        AppendToLog(gSwitch.Kinds, traced);
        AppendToLog("\n", 1);
    }
}

void Load() {
    gSwitch.Loaded = true;
    if (const char* at = std::getenv("OLVEX_FAULT_AT")) {
        gSwitch.FailAt = std::strtoull(at, nullptr, 10);
    }
    const char* memory = std::getenv("OLVEX_FAULT_MEMORY_GONE");
    gSwitch.MemoryGone = memory != nullptr && std::strcmp(memory, "1") == 0;
    const char* brief = std::getenv("OLVEX_FAULT_MEMORY_SHORT");
    gSwitch.MemoryShort = brief != nullptr && std::strcmp(brief, "1") == 0;
    const char* log = std::getenv("OLVEX_FAULT_LOG");
    if (log != nullptr && log[0] != '\0') {
        gSwitch.LogPath = log;
        std::atexit(LogCount);
    }
}

// The error that the real call sets when it fails this way.
void SetError(Op op) {
#if defined(_WIN32)
    DWORD error = ERROR_ACCESS_DENIED;
    switch (op) {
    case Op::Read:
        error = ERROR_READ_FAULT;
        break;
    case Op::Write:
        error = ERROR_DISK_FULL;
        break;
    case Op::Flush:
        error = ERROR_WRITE_FAULT;
        break;
    case Op::Seek:
        error = ERROR_SEEK;
        break;
    case Op::Close:
        error = ERROR_INVALID_HANDLE;
        break;
    case Op::Alloc:
        error = ERROR_NOT_ENOUGH_MEMORY;
        break;
    default:
        break;
    }
    SetLastError(error);
#endif
    switch (op) {
    case Op::Write:
    case Op::Flush:
        errno = ENOSPC;
        break;
    case Op::Open:
    case Op::Remove:
        errno = EACCES;
        break;
    case Op::Alloc:
        errno = ENOMEM;
        break;
    default:
        errno = EIO;
        break;
    }
}

} // namespace

namespace {

// Counts one operation of a call that allocates memory of its own when
// allocates is set.
bool Counted(Op op, const char* what, bool allocates) {
    if (!gSwitch.Loaded) {
        Load();
    }
    const uint64_t n = ++gSwitch.Count;
    if (gSwitch.FailAt == 0) {
        if (n <= kTracedKinds) {
            gSwitch.Kinds[n - 1] = LetterOf(op, allocates);
        }
        return false;
    }
    // Memory gone from the n-th operation on: every call that allocates
    // fails for lack of memory, the n-th one too; memory short: the n-th
    // alone.
    const bool allocating = op == Op::Alloc || allocates;
    if (n > gSwitch.FailAt && gSwitch.MemoryGone && allocating) {
        SetError(Op::Alloc);
        return true;
    }
    if (n != gSwitch.FailAt) {
        return false;
    }
    char line[400];
    int length =
        std::snprintf(line, sizeof line, "fault %llu %s %s\n", static_cast<unsigned long long>(n),
                      NameOf(op), what != nullptr && what[0] != '\0' ? what : "-");
    if (length > 0) {
        AppendToLog(line, static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length)
                                                                    : sizeof line - 1);
    }
    SetError(allocating && (gSwitch.MemoryGone || gSwitch.MemoryShort) ? Op::Alloc : op);
    return true;
}

} // namespace

bool Fails(Op op, const char* what) {
    return Counted(op, what, false);
}

bool FailsAllocating(Op op, const char* what) {
    return Counted(op, what, true);
}

} // namespace plat::fault

// ---- Allocation through the counter -----------------------------------------
// Every form of operator new counts one allocation; memory comes from the C
// library's allocator, which is not counted.

namespace {

using plat::fault::Fails;
using plat::fault::Op;

void* Allocate(std::size_t size) noexcept {
    if (Fails(Op::Alloc)) {
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
    if (Fails(Op::Alloc)) {
        return nullptr;
    }
    const std::size_t align = static_cast<std::size_t>(alignment);
    const std::size_t bytes = size == 0 ? 1 : size;
#if defined(_WIN32)
    return _aligned_malloc(bytes, align);
#else
    void* block = nullptr;
    return ::posix_memalign(&block, align < sizeof(void*) ? sizeof(void*) : align, bytes) == 0
               ? block
               : nullptr;
#endif
}

void Release(void* block) noexcept {
    std::free(block);
}

void ReleaseAligned(void* block) noexcept {
#if defined(_WIN32)
    _aligned_free(block);
#else
    std::free(block);
#endif
}

void* Required(void* block) {
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

} // namespace

void* operator new(std::size_t size) {
    return Required(Allocate(size));
}
void* operator new[](std::size_t size) {
    return Required(Allocate(size));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return Required(AllocateAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return Required(AllocateAligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}

void operator delete(void* block) noexcept {
    Release(block);
}
void operator delete[](void* block) noexcept {
    Release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Release(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    ReleaseAligned(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    ReleaseAligned(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    ReleaseAligned(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    ReleaseAligned(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    ReleaseAligned(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    ReleaseAligned(block);
}
