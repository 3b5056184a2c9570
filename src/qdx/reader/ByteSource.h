// Random-access reading of a package's bytes, from a file or from memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qdx {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly count bytes at offset; false when they do not all lie
    // inside the source or the read fails.
    virtual bool ReadAt(uint64_t offset, void* out, uint32_t count) = 0;
};

// Bytes held by the caller, for tests and the fuzz target.
class MemorySource : public ByteSource {
  public:
    MemorySource(const uint8_t* data, size_t size) : Data(data), Length(size) {}
    uint64_t Size() const override { return Length; }
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override;

  private:
    const uint8_t* Data;
    size_t Length;
};

} // namespace qdx
