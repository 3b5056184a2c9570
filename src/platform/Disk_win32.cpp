// The current folder and the free disk space on Windows.
#include "platform/Disk.h"

#include "platform/FaultSwitch.h"

#include <cstdio>
#include <windows.h>

namespace plat {

bool CurrentFolder(char* buffer, size_t size) {
    DWORD got = GetCurrentDirectoryA(static_cast<DWORD>(size), buffer);
    // On success the result leaves out the ending null; for a buffer too small it is the size
    // needed, null included. A path of 10 characters gives 10 with size 11 (true), but 11 with
    // size 10 (false).
    return got != 0 && got < size;
}

bool ChangeFolder(const char* path) {
    return !fault::Fails(fault::Op::Open, path) && SetCurrentDirectoryA(path) != 0;
}

void FolderFailure(char* out, size_t size) {
    // Taken before any other system call, since FormatMessageA can replace the last error.
    const DWORD error = GetLastError();
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, out, static_cast<DWORD>(size), nullptr);
    // No text for this error, or none that fits in out: the number is shown in its place.
    if (length == 0) {
        std::snprintf(out, size, "system error %lu", static_cast<unsigned long>(error));
        return;
    }
    // The system's text ends with a full stop and a line end.
    while (length > 0 && (out[length - 1] == '\r' || out[length - 1] == '\n' ||
                          out[length - 1] == ' ' || out[length - 1] == '.')) {
        // "Access is denied.\r\n" shrinks from 19 characters to 16, losing its line end and full
        // stop.
        out[--length] = '\0';
    }
}

bool FolderExists(const char* path) {
    DWORD attributes = sys::Attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        // The attributes were read without an error, so the reason has to be set by hand.
        SetLastError(ERROR_DIRECTORY); // for FolderFailure
        return false;
    }
    return true;
}

bool FreeSpaceExtended(const char* folder, bool* found, uint64_t* freeBytesToCaller) {
    using FreeSpaceExFn = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    *found = false;
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    // Looked up at run time, so a system without the function gives *found false instead of
    // keeping the program from starting.
    FARPROC proc = kernel != nullptr ? GetProcAddress(kernel, "GetDiskFreeSpaceExA") : nullptr;
    if (proc == nullptr) {
        return false;
    }
    *found = true;
    auto query = reinterpret_cast<FreeSpaceExFn>(reinterpret_cast<void (*)()>(proc));
    ULARGE_INTEGER toCaller, total, totalFree;
    // The first figure respects the user's disk quota, so it can be less than totalFree.
    if (fault::Fails(fault::Op::Stat) || !query(folder, &toCaller, &total, &totalFree)) {
        return false;
    }
    *freeBytesToCaller = toCaller.QuadPart;
    return true;
}

bool FreeSpaceBasic(uint32_t* sectorsPerCluster, uint32_t* bytesPerSector, uint32_t* freeClusters) {
    DWORD spc, bps, freeCl, total;
    // A null root means the root of the current drive. The results go to locals first, so a
    // failure leaves the caller's values untouched.
    if (fault::Fails(fault::Op::Stat) || !GetDiskFreeSpaceA(nullptr, &spc, &bps, &freeCl, &total)) {
        return false;
    }
    *sectorsPerCluster = spc;
    *bytesPerSector = bps;
    *freeClusters = freeCl;
    return true;
}

} // namespace plat
