// How the builder's steps move bytes through the build's streams: the steps
// gather small writes into blocks of their own and hand large ones over
// whole, so the streams go without buffers of their own, which would only
// copy every byte once more; copies run in blocks small enough to stay in the
// processor's cache; and ranges are shared where the file system can share
// blocks (platform/BlockCopy.h).
#pragma once

#include "builder/BuildIO.h"
#include "platform/BlockCopy.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The block of the steps' reads, writes and copies. Larger blocks measured
// slower: each byte is copied into the block and out again, and a block that
// no longer fits the cache sends both copies to memory.
constexpr size_t kCopyBlockSize = size_t{128} << 10;
// Pieces below this size are copied: sharing them costs more system calls
// than it saves.
constexpr uint64_t kShareMin = uint64_t{64} << 10;

// Makes a stream that has not been read or written yet go straight to its
// file, when the fast paths are on; otherwise it keeps the run-time's buffer.
void Unbuffer(FILE* stream);

// The writes of one step to one stream, at the end of its file. Pieces
// smaller than the block are gathered in it, and the block is written when
// it is full or flushed; larger pieces go straight to the stream. With the
// fast paths off every piece goes to the stream as it comes. A failed write
// is a failed write of the file name, reported as every failed write is.
class BlockWriter {
  public:
    // block: capacity bytes that the caller owns, or none (0 bytes) for a
    // writer that gathers nothing; position: the stream's position and its
    // file's length.
    BlockWriter(BuildIO& io, FILE* stream, const char* name, uint8_t* block, size_t capacity,
                uint64_t position = 0);

    void Put(const void* bytes, size_t count);
    // count fill bytes.
    void PutFill(size_t count);
    // Room in the block for the next bytes: *count comes in as the bytes
    // wanted and goes out as the room given (at least 1); Commit then takes
    // the bytes put there.
    uint8_t* Room(size_t* count);
    void Commit(size_t count);
    // Writes the gathered bytes to the stream.
    void Flush();
    // Shares the start of count bytes from inOffset of the file open as in
    // at the current position, after writing what is gathered; returns how
    // many bytes were placed, which the position has passed. A failed flush
    // or seek of the stream is a failed write.
    uint64_t Share(plat::ShareState& state, int in, uint64_t inOffset, uint64_t count);

    // Where the next byte goes.
    uint64_t Position() const { return Written + Used; }

  private:
    BuildIO& Io;
    FILE* const Stream;
    const char* const Name;
    uint8_t* const Block;
    const size_t Capacity;
    // The block is written once it holds this many bytes: the capacity on
    // the fast paths, 0 (every piece at once) otherwise.
    const size_t Limit;
    size_t Used = 0;
    uint64_t Written;
};
