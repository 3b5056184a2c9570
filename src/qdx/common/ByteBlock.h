// A buffer of bytes for reading and copying, owned by its caller. Running
// out of memory for one is a status of its own, so that the command can say
// so where it happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qdx {

using ByteBlock = std::unique_ptr<uint8_t[]>;

// Null when memory ran out.
ByteBlock AllocateBlock(size_t size);

} // namespace qdx
