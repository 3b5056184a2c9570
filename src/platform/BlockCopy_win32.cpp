// Windows shares no blocks, so every byte takes the caller's plain path;
// positioned reads and truncation through the C run-time's descriptors.
#include "platform/BlockCopy.h"

#include "platform/FaultSwitch.h"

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
    if (sys::Lseek(fd, static_cast<__int64>(offset), SEEK_SET) < 0) {
        return -1;
    }
    size_t done = 0;
    while (done < count) {
        const size_t rest = count - done;
        const size_t piece = rest < kReadPiece ? rest : kReadPiece;
        const int got =
            sys::Read(fd, static_cast<char*>(buffer) + done, static_cast<unsigned>(piece));
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

bool TruncateDescriptor(int fd, uint64_t length) {
    return sys::Truncate(fd, static_cast<__int64>(length)) == 0;
}

} // namespace plat
