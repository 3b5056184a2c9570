/*
 * Serves small reads from one buffered block, refilled from the requested offset when a request is
 * not wholly inside it; WindowedSource sends requests above the block's capacity past the buffer.
 */
#include "qdx/reader/ReadWindow.h"

#include <cstring>

namespace qdx {

bool ReadWindow::Read(uint64_t offset, void* out, uint32_t count) {
    const uint64_t size = Source.Size();
    if (count > kCapacity || offset > size || count > size - offset) {
        return false;
    }
    if (offset < Start || offset + count > Start + Filled) {
        // Refill from offset: the table walks go forward.
        uint64_t left = size - offset;
        uint32_t fill = left < kCapacity ? static_cast<uint32_t>(left) : kCapacity;
        // Emptied first, because a failed read may leave the buffer partly overwritten, and the
        // old range must not be served from it.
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
