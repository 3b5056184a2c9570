/*
 * Allocates byte buffers, left uninitialised, and turns std::bad_alloc into a null result.
 */
#include "qdx/common/ByteBlock.h"

#include <new>

namespace qdx {

ByteBlock AllocateBlock(size_t size) {
    try {
        return std::make_unique_for_overwrite<uint8_t[]>(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace qdx
