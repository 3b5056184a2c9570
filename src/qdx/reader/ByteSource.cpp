/*
 * Reads byte ranges out of memory or an open file, and keeps one block at hand for runs of small
 * reads. The ReadAt of MemorySource and FileSource tests the range against the length before any
 * byte moves. ReadWindow answers from its buffer, refilling it from the source on a miss, and
 * WindowedSource picks between that window and the source by the size of the request.
 */
#include "qdx/reader/ByteSource.h"

#include "platform/BlockCopy.h"
#include "platform/Files.h"

#include <cerrno>
#include <cstring>

namespace qdx {

bool MemorySource::ReadAt(uint64_t offset, void* out, uint32_t count) {
    // Written as a subtraction because offset + count could wrap. With Length 10 and offset 8, a
    // count of 3 exceeds the 2 bytes left and fails; offset 10 with count 0 passes.
    if (offset > Length || count > Length - offset) {
        return false;
    }
    // An empty source may hold a null pointer, which memcpy must not be given.
    if (count > 0) {
        std::memcpy(out, Data + offset, count);
    }
    return true;
}

FileSource::~FileSource() {
    if (Fd >= 0) {
        plat::CloseDescriptor(Fd);
    }
}

bool FileSource::Open(const char* path, std::string* why) {
    bool special = false;
    Fd = plat::OpenRegularDescriptor(path, &special);
    if (Fd < 0) {
        plat::ThrowIfOutOfMemory();
        *why = special ? "it is not a regular file" : std::strerror(errno);
        return false;
    }
    int64_t length = plat::DescriptorLength(Fd);
    if (length < 0) {
        *why = std::strerror(errno);
        // Fd stays open here; the destructor closes it.
        return false;
    }
    Length = static_cast<uint64_t>(length);
    return true;
}

bool FileSource::ReadAt(uint64_t offset, void* out, uint32_t count) {
    if (Fd < 0 || offset > Length || count > Length - offset) {
        return false;
    }
    // One positioned read: no seek, and nothing to remember of where the
    // descriptor stands. Fewer bytes than asked for is a file that shrank
    // under the reader.
    return count == 0 || plat::ReadAt(Fd, out, count, offset) == static_cast<int64_t>(count);
}

bool ReadWindow::Read(uint64_t offset, void* out, uint32_t count) {
    const uint64_t size = Source.Size();
    if (count > kCapacity || offset > size || count > size - offset) {
        return false;
    }
    if (offset < Start || offset + count > Start + Filled) {
        // Refill from offset: the table walks go forward.
        uint64_t left = size - offset;
        uint32_t fill = left < kCapacity ? static_cast<uint32_t>(left) : kCapacity;
        // A failed read may leave Buffer partly overwritten, so the window counts as empty until
        // the new block is in.
        Filled = 0;
        if (!Source.ReadAt(offset, Buffer, fill)) {
            return false;
        }
        Start = offset;
        Filled = fill;
    }
    std::memcpy(out, Buffer + (offset - Start), count);
    return true;
}

bool WindowedSource::ReadAt(uint64_t offset, void* out, uint32_t count) {
    return count <= ReadWindow::kCapacity ? Window.Read(offset, out, count)
                                          : Inner.ReadAt(offset, out, count);
}

} // namespace qdx
