// Shared blocks on Linux: FICLONERANGE, which XFS with reflink and Btrfs
// answer; other file systems refuse it once and are not asked again.
#include "platform/BlockCopy.h"

#include "platform/FaultSwitch.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace plat {

namespace {

// The destination's block size when it is a usable power of two, else 0.
uint64_t BlockSizeOf(int fd) {
    struct statfs fs;
    // A power of two has a single bit set, so size & (size - 1) is zero: 4096 & 4095 gives 0,
    // while 6144 & 6143 leaves 4096 and is turned down.
    if (fault::Fails(fault::Op::Stat) || ::fstatfs(fd, &fs) != 0 || fs.f_bsize < 512 ||
        fs.f_bsize > (1 << 20) || (fs.f_bsize & (fs.f_bsize - 1)) != 0) {
        return 0;
    }
    return static_cast<uint64_t>(fs.f_bsize);
}

// A failed stat gives -1, which ShareRange takes as an unknown end and so shares whole blocks
// only.
int64_t SizeOf(int fd) {
    struct stat st;
    return sys::Fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// One write may take only part of the bytes, so the loop goes on from what is done. On false, some
// of them may already be in the file.
bool WriteAt(int fd, const char* bytes, size_t count, uint64_t offset) {
    size_t done = 0;
    while (done < count) {
        const ssize_t put =
            sys::Pwrite(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (put > 0) {
            done += static_cast<size_t>(put);
        } else if (put == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Shares count bytes that start on a block boundary in both files.
bool Share(ShareState& state, int in, uint64_t inOffset, int out, uint64_t outOffset,
           uint64_t count) {
    struct file_clone_range range {};
    range.src_fd = in;
    range.src_offset = inOffset;
    range.src_length = count;
    range.dest_offset = outOffset;
    int result;
    do {
        result = ::ioctl(out, FICLONERANGE, &range);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // A file system without shared blocks, or files on two of them; any
        // other refusal holds for this range only.
        if (errno == EOPNOTSUPP || errno == ENOTTY || errno == ENOSYS || errno == EXDEV ||
            errno == EBADF || errno == EPERM) {
            state.Refused = true;
        }
        return false;
    }
    // Counts the cloned bytes only; the head that ShareRange copies by hand is left out.
    state.SharedBytes += count;
    return true;
}

} // namespace

// Returns how many bytes from the start of the range are now in place in out; the caller copies
// whatever follows them. 0 leaves the whole range to the caller.
uint64_t ShareRange(ShareState& state, int in, uint64_t inOffset, int out, uint64_t outOffset,
                    uint64_t count) {
    if (!FastPaths() || state.Refused || count == 0) {
        return 0;
    }
    // The block size is asked for once and kept in the state, so later calls with the same state
    // use it for their out as well.
    if (state.BlockSize == 0) {
        state.BlockSize = BlockSizeOf(out);
        state.Refused = state.BlockSize == 0;
    }
    const uint64_t block = state.BlockSize;
    // Both offsets must be equally far into a block, or no single head could bring both to a
    // boundary. With 4096-byte blocks, 5000 and 904 match, since both leave 904.
    if (block == 0 || inOffset % block != outOffset % block) {
        return 0;
    }
    // The bytes up to the next boundary: 4096 - 904 = 3192 for that pair. The outer remainder
    // turns a full block into 0 when the offset is aligned already.
    const uint64_t head = (block - outOffset % block) % block;
    if (head >= count) {
        return 0;
    }
    const uint64_t rest = count - head;
    const int64_t sourceSize = SizeOf(in);
    // A clone must cover whole blocks unless it ends where the source ends. For 10000 bytes from
    // offset 5000, rest is 6808: all of it is shared if the source is 15000 bytes long, else only
    // 4096.
    const bool toSourceEnd =
        sourceSize >= 0 && inOffset + count == static_cast<uint64_t>(sourceSize);
    const uint64_t middle = toSourceEnd ? rest : rest / block * block;
    if (middle == 0) {
        return 0;
    }
    if (head > 0) {
        char bytes[65536];
        if (head > sizeof bytes ||
            ReadAt(in, bytes, static_cast<size_t>(head), inOffset) != static_cast<int64_t>(head) ||
            !WriteAt(out, bytes, static_cast<size_t>(head), outOffset)) {
            return 0;
        }
    }
    // The head is already written, so it counts even when the clone is refused.
    return head + (Share(state, in, inOffset + head, out, outOffset + head, middle) ? middle : 0);
}

// Reads and writes through the descriptor bypass the stream's buffer, so bytes still held there
// must be flushed first to be seen.
int DescriptorOf(FILE* stream) {
    return ::fileno(stream);
}

// A result below count means that the file ended early; an error gives -1 even when some bytes
// were read before it.
int64_t ReadAt(int fd, void* buffer, size_t count, uint64_t offset) {
    size_t done = 0;
    while (done < count) {
        const ssize_t got = sys::Pread(fd, static_cast<char*>(buffer) + done, count - done,
                                       static_cast<off_t>(offset + done));
        if (got > 0) {
            done += static_cast<size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            return -1;
        }
    }
    return static_cast<int64_t>(done);
}

bool TruncateDescriptor(int fd, uint64_t length) {
    return sys::Ftruncate(fd, static_cast<off_t>(length)) == 0;
}

} // namespace plat
