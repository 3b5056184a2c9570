// One packed file's bytes as a byte source of their own, read where they
// lie in the package: offset 0 is the file's first byte, whichever chunk
// holds it. Nothing of the file is held in memory.
#pragma once

#include "qdx/reader/ByteSource.h"
#include "qdx/reader/Package.h"

#include <cstdint>
#include <string>

namespace qdx {

class PackedFileBytes : public ByteSource {
  public:
    explicit PackedFileBytes(Package& package) : Pkg(package) {}

    // As PackedFile::Open: false, with the reason in *why, when the file's
    // chunks and packets cannot be read as its bytes.
    bool Open(const FileEntry& entry, uint64_t firstChunk, std::string* why);

    uint64_t Size() const override { return Len; }
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override;

  private:
    Package& Pkg;
    uint32_t Len = 0;
    uint32_t FirstChunk = 0;
    uint32_t EndChunk = 0;
};

} // namespace qdx
