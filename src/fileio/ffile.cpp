#include "fileio/ffile.h"

#include "console/DiagChannel.h"
#include "platform/Files.h"

#include <cstdint>
#include <cstdio>

namespace {

// The level of every argument check.
constexpr int32_t kCheckLevel = 4;

} // namespace

int32_t ffile_open(const char* sFilename, FileMode mode, int32_t* lpHandle) {
    bool usable = true;
    if (sFilename == nullptr) {
        DiagReport(kCheckLevel, OLVEX_HERE, "ERROR: Null filename (sFilename!=NULL)");
        usable = false;
    }
    if (mode < kFileModeRead || mode > kFileModeCreate) {
        DiagReport(kCheckLevel, OLVEX_HERE,
                   "ERROR: Invalid FileMode ((mode == 0) || (mode == 1) || (mode == 2) || "
                   "(mode == 3))");
        usable = false;
    }
    if (lpHandle == nullptr) {
        DiagReport(kCheckLevel, OLVEX_HERE, "ERROR: Null handle pointer (lpHandle!=NULL)");
        usable = false;
    }
    // A call that broke a check opens nothing: there would be no name to open,
    // no way to choose the flags or no place to return the handle.
    if (!usable) {
        return -1;
    }

    plat::Access access = mode == kFileModeRead    ? plat::Access::Read
                          : mode == kFileModeWrite ? plat::Access::Write
                                                   : plat::Access::ReadWrite;
    int fd = plat::OpenDescriptor(sFilename, access, mode == kFileModeCreate);
    if (fd < 0) {
        return -1;
    }
    *lpHandle = fd;
    return fd;
}

int32_t ffile_seek(int32_t hFile, int32_t offset, int32_t origin, int32_t base,
                   int32_t* newPosition) {
    bool usable = true;
    if (hFile == 0) {
        DiagReport(kCheckLevel, OLVEX_HERE, "ERROR: Null file handle (hFile!=NULL)");
        usable = false;
    }
    if (origin == FILE_CURRENT) {
        DiagFatal(OLVEX_HERE, "FILE_CURRENT seek not supported");
    }
    if (origin == FILE_END) {
        DiagFatal(OLVEX_HERE, "FILE_END seek not supported");
    }

    // Positions are signed 32-bit; a target outside that range, an origin
    // that names no start or a null handle counts as a failed seek.
    int64_t target = int64_t{base} + offset;
    int64_t result = -1;
    if (usable && origin == FILE_BEGIN && target >= 0 && target <= INT32_MAX) {
        result = plat::SeekDescriptor(hFile, target);
    }
    if (newPosition != nullptr) {
        *newPosition = static_cast<int32_t>(result - base);
    }
    return result < 0 ? 0 : 1;
}

int32_t ffile_read(int32_t hFile, void* lpBuffer, int32_t count, int32_t* bytesRead) {
    bool usable = true;
    if (hFile == 0) {
        DiagReport(kCheckLevel, OLVEX_HERE, "ERROR: Null file handle (hFile != NULL)");
        usable = false;
    }
    if (lpBuffer == nullptr) {
        DiagReport(kCheckLevel, OLVEX_HERE, "ERROR: Null buffer pointer (lpBuffer != NULL)");
        usable = false;
    }
    // A call that broke a check reads nothing and fails like a read error,
    // with the check's record left as the latest one.
    if (!usable) {
        if (bytesRead != nullptr) {
            *bytesRead = -1;
        }
        return -1;
    }
    // A negative count, which the platform would take as a huge one, reads
    // nothing either.
    int32_t got = count >= 0 ? plat::ReadDescriptor(hFile, lpBuffer, count) : -1;
    if (bytesRead != nullptr) {
        *bytesRead = got;
    }
    if (got == count) {
        return got;
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "ffile_read:Attempted to read %d bytes from handle %d. Actually read %d bytes.",
                  count, hFile, got);
    DiagReport(1, OLVEX_HERE, "%s", text);
    return -1;
}

int32_t ffile_close(int32_t _file_handle) {
    if (_file_handle == 0) {
        DiagReport(kCheckLevel, OLVEX_HERE, "ERROR: Null file handle (_file_handle != NULL)");
        return -1;
    }
    if (plat::CloseDescriptor(_file_handle) != 0) {
        DiagReport(kCheckLevel, OLVEX_HERE, "Bad ffile_close. Handle= %d ", _file_handle);
        return -1;
    }
    return 0;
}
