// The package's checksum: the XOR of all of the file's 32-bit little-endian
// words, the last one padded with zero bytes when the length is not a
// multiple of 4. A sound package's words XOR to zero, its Checksum field
// included.
#pragma once

#include "qdx/reader/ByteSource.h"

#include <cstddef>
#include <cstdint>

namespace qdx {

// The XOR taken over bytes given in blocks of any length, in file order.
class WordXor {
  public:
    void Add(const uint8_t* bytes, size_t count);
    // The XOR of the bytes added so far, a word that is not complete padded
    // with zeros.
    uint32_t Value() const;

  private:
    uint32_t Sum = 0;
    uint8_t Partial[4] = {0, 0, 0, 0};
    uint32_t PartialCount = 0; // bytes of a word started by the last block
};

// The XOR of the whole source, read in blocks; false when it cannot be read
// or memory for the block ran out.
bool XorOfWords(ByteSource& source, uint32_t* sum);

} // namespace qdx
