// Byte ranges between open files, below the streams: blocks shared between
// two files where the file system can share them, positioned reads, and
// cutting a file short once its bytes have moved on.
//
// Linux shares blocks on file systems that can (XFS with reflink, Btrfs); on
// Windows nothing is shared. Sharing never reports a failure: whatever it
// leaves undone, for any reason, the caller copies with plain reads and
// writes, which then meet and report the read or write error where they
// always do.
//
// The layer holds one switch for the whole process, on by default: off,
// nothing is shared and the builder writes through the run-time's stream
// buffers without gathering its writes, so that tests can compare the
// packages of both paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace plat {

void SetFastPaths(bool enabled);
bool FastPaths();

// What one series of shares into one destination has learnt: its block size,
// and whether the file system refuses, after which it is not asked again.
struct ShareState {
    bool Refused = false;
    uint64_t BlockSize = 0; // 0 until the first share asks
    uint64_t SharedBytes = 0;
};

// Places the start of count bytes from inOffset of the file open as in at
// outOffset of the file open as out by sharing blocks, when both offsets sit
// at the same place within the destination's blocks: the bytes up to the
// first block boundary are copied, then the whole blocks after it are shared,
// and the source's last block as well when the range ends with the source.
// The destination must end at outOffset. Returns how many bytes from the
// start of the range are in place (0 when nothing can be shared); the caller
// copies the rest. Neither file's position moves.
uint64_t ShareRange(ShareState& state, int in, uint64_t inOffset, int out, uint64_t outOffset,
                    uint64_t count);

// The descriptor under a stream.
int DescriptorOf(FILE* stream);

// Reads count bytes at offset; returns how many were read, fewer only at the
// end of the file, or -1 on a read error. Whether the file's position moves
// is left to the system.
int64_t ReadAt(int fd, void* buffer, size_t count, uint64_t offset);

// Cuts the file open for writing as fd to length bytes; false when the system
// refuses.
bool TruncateDescriptor(int fd, uint64_t length);

} // namespace plat
