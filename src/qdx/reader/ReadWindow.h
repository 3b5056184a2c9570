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

// A byte source read through a window of its own: for many small reads that
// go forward through one region of a package, such as its header copies,
// while other reads go elsewhere. Reads larger than the window go straight
// to the source.
class WindowedSource : public ByteSource {
  public:
    explicit WindowedSource(ByteSource& source) : Inner(source), Window(source) {}

    uint64_t Size() const override { return Inner.Size(); }
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override;

  private:
    ByteSource& Inner;
    ReadWindow Window;
};

} // namespace qdx
