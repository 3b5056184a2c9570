// A small read cache over a byte source for the package's tables, so that
// walking a table entry by entry reads the file in blocks, whatever the
// table's size.
#pragma once

#include "qdx/reader/ByteSource.h"

#include <cstdint>

namespace qdx {

class ReadWindow {
  public:
    static constexpr uint32_t kCapacity = 16384;

    explicit ReadWindow(ByteSource& source) : Source(source) {}
    ReadWindow(const ReadWindow&) = delete;
    ReadWindow& operator=(const ReadWindow&) = delete;

    // Copies count bytes (at most kCapacity) at offset; false when they do
    // not lie inside the source or the read fails.
    bool Read(uint64_t offset, void* out, uint32_t count);

  private:
    ByteSource& Source;
    uint64_t Start = 0;
    uint32_t Filled = 0;
    uint8_t Buffer[kCapacity];
};

} // namespace qdx
