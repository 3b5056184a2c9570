/*
 * Copies ranges out of a block of memory; a range that passes its end copies nothing and returns
 * false.
 */
#include "qdx/reader/ByteSource.h"

#include <cstring>

namespace qdx {

bool MemorySource::ReadAt(uint64_t offset, void* out, uint32_t count) {
    // Subtracting after the offset test avoids offset + count, which could wrap around.
    if (offset > Length || count > Length - offset) {
        return false;
    }
    if (count > 0) {
        std::memcpy(out, Data + offset, count);
    }
    return true;
}

} // namespace qdx
