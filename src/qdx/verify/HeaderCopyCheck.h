// A header copy compared with the one that the packer's own code
// (catalog/HeaderExtract.h) makes from a file's bytes: a sound's format
// block, a sprite's leading bytes. The file is read through the packer's
// chunk navigators, from the package or from the game folder.
#pragma once

#include "fileio/Basefile.h"
#include "qdx/reader/ByteSource.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qdx {

enum class CopyKind { None, Sound, Sprite };
// By the packed name's extension, as the packer decides it.
CopyKind CopyKindOf(const std::string& name);

// The copy that the header blob holds for a file.
struct BlobCopy {
    ByteSource& Package;
    uint64_t At;     // its offset in the package
    uint32_t Length; // HeaderLen
    bool Readable;   // it lies inside the blob and the file
};

struct CopyComparison {
    enum class Outcome { Same, Differs, FileUnreadable, BlobUnreadable } Result;
    std::string What; // for Differs: how
};

// Opens the file to compare with into the navigator given (AdoptSource or
// AdoptFound).
using OpenInto = std::function<void(Basefile& file)>;

// name: the file's, for the packer's records. A copy that is not readable
// is compared by its length alone.
CopyComparison CompareCopy(CopyKind kind, const OpenInto& open, const char* name,
                           const BlobCopy& copy);

// A byte source read through a navigator in place of a file.
class SourceReader : public ReadSource {
  public:
    explicit SourceReader(ByteSource& source) : Bytes(source) {}
    int32_t ReadAt(int32_t position, void* buffer, int32_t count) override;

  private:
    ByteSource& Bytes;
};

} // namespace qdx
