// Windows shares no blocks, so every byte takes the caller's plain path;
// positioned reads through the handle under a run-time descriptor, each at
// an offset of its own, so that threads may read one file at once; and
// truncation through the run-time.
#include "platform/BlockCopy.h"

#include "platform/FaultSwitch.h"

#include <windows.h>

#include <cerrno>
#include <io.h>
#include <stdio.h>

namespace plat {

namespace {

// The largest read handed to the run-time at once.
constexpr size_t kReadPiece = size_t{1} << 30;

} // namespace

uint64_t ShareRange(ShareState&, int, uint64_t, int, uint64_t, uint64_t) {
    return 0;
}

int DescriptorOf(FILE* stream) {
    return _fileno(stream);
}

int64_t ReadAt(int fd, void* buffer, size_t count, uint64_t offset) {
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    size_t done = 0;
    while (done < count) {
        const size_t rest = count - done;
        const size_t piece = rest < kReadPiece ? rest : kReadPiece;
        DWORD got = 0;
        if (!sys::ReadHandleAt(file, static_cast<char*>(buffer) + done, static_cast<DWORD>(piece),
                               offset + done, &got)) {
            if (GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            errno = EIO;
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return static_cast<int64_t>(done);
}

bool TruncateDescriptor(int fd, uint64_t length) {
    return sys::Truncate(fd, static_cast<__int64>(length)) == 0;
}

} // namespace plat
