// Reads one packed file's bytes: for each of its chunks in order, the bytes
// of the chunk's packet. Opening checks everything the reading relies on,
// so that the total read for all files of a package stays within the
// package's own size: the file's chunks start where the previous file's
// ended, chunk j has packet j, packets follow one another inside the file,
// and their lengths add up to the file's length. It also refuses a file whose
// chunks or packets break the format's layout (one packet per chunk, each
// chunk the next 5,000,000 bytes of the file, fewer for the last), so that no
// file is read out of a table that the format does not allow.
#pragma once

#include "qdx/reader/ByteSource.h"
#include "qdx/reader/Package.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qdx {

// Where the bytes of one of a file's chunks lie in the package: its packet.
struct PackedStretch {
    uint64_t Offset;
    uint32_t Length;
};

class PackedFile {
  public:
    explicit PackedFile(Package& package) : Pkg(package) {}

    // firstChunk is the sum of the chunk counts of the entries before this
    // one. False, with the reason in *why, when the file cannot be read.
    // When stretches is not null, the places of the file's chunks, in order,
    // are appended to it as they are checked (for a reader that reads them
    // itself, not through Read).
    bool Open(const FileEntry& entry, uint64_t firstChunk, std::string* why,
              std::vector<PackedStretch>* stretches = nullptr);

    uint32_t Length() const { return Len; }
    // Copies the next bytes, at most count, into out; returns how many, 0 at
    // the end of the file, -1 when the package cannot be read.
    int64_t Read(uint8_t* out, uint32_t count);

  private:
    bool StartChunk();

    Package& Pkg;
    uint32_t Len = 0;
    uint32_t Chunk = 0;    // the next chunk to start
    uint32_t EndChunk = 0; // one past the file's last chunk
    uint64_t At = 0;       // the next byte of the current packet
    uint64_t End = 0;      // one past its last byte
};

// One packed file's bytes as a byte source of their own, read where they
// lie in the package: offset 0 is the file's first byte, whichever chunk
// holds it. Nothing of the file is held in memory.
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
