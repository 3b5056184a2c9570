#include "builder/StreamCopy.h"

#include "catalog/PackageFormat.h"
#include "platform/Files.h"

#include <cstring>

void Unbuffer(FILE* stream) {
    if (plat::FastPaths()) {
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
}

BlockWriter::BlockWriter(BuildIO& io, FILE* stream, const char* name, uint8_t* block,
                         size_t capacity, uint64_t position)
    : Io(io), Stream(stream), Name(name), Block(block), Capacity(capacity),
      Limit(plat::FastPaths() ? capacity : 0), Written(position) {}

void BlockWriter::Put(const void* bytes, size_t count) {
    if (count > Capacity - Used || Limit == 0) {
        Flush();
        // With capacity 100 and 90 bytes gathered, 20 more flush the 90 and are then gathered; 100
        // or more go straight to the stream.
        if (count >= Capacity || Limit == 0) {
            Io.WriteExact(Stream, bytes, count, Name);
            Written += count;
            return;
        }
    }
    std::memcpy(Block + Used, bytes, count);
    Used += count;
}

void BlockWriter::PutFill(size_t count) {
    // A writer without a block has Limit 0 and leaves here; the loop below could not advance with
    // Capacity 0.
    if (Limit == 0) {
        Flush();
        Io.WriteFill(Stream, count, Name);
        Written += count;
        return;
    }
    while (count > 0) {
        if (Used == Capacity) {
            Flush();
        }
        const size_t now = count < Capacity - Used ? count : Capacity - Used;
        std::memset(Block + Used, FillByte, now);
        Used += now;
        count -= now;
    }
}

uint8_t* BlockWriter::Room(size_t* count) {
    if (Used == Capacity) {
        Flush();
    }
    if (*count > Capacity - Used) {
        *count = Capacity - Used;
    }
    return Block + Used;
}

void BlockWriter::Commit(size_t count) {
    Used += count;
    if (Used >= Limit) {
        Flush();
    }
}

void BlockWriter::Flush() {
    if (Used > 0) {
        Io.WriteExact(Stream, Block, Used, Name);
        Written += Used;
        Used = 0;
    }
}

uint64_t BlockWriter::Share(plat::ShareState& state, int in, uint64_t inOffset, uint64_t count) {
    if (!plat::FastPaths() || state.Refused || count < kShareMin) {
        return 0;
    }
    // The file must end where the shared bytes go.
    Flush();
    if (plat::FlushStream(Stream) != 0) {
        Io.FailWrite(Name);
    }
    const uint64_t placed =
        plat::ShareRange(state, in, inOffset, plat::DescriptorOf(Stream), Written, count);
    if (placed > 0) {
        Written += placed;
        // The shared bytes went in through the descriptor, so the stream is moved past them before
        // its next write.
        if (!plat::SeekStream(Stream, Written)) {
            Io.FailWrite(Name);
        }
    }
    return placed;
}
