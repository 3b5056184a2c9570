#include "qdx/reader/Checksum.h"

#include "fileio/ByteOrder.h"
#include "qdx/common/ByteBlock.h"

#include <bit>
#include <cstring>

namespace qdx {

void WordXor::Add(const uint8_t* bytes, size_t count) {
    size_t k = 0;
    if (PartialCount > 0) {
        // The rest of the word that the last block began.
        k = count < 4 - PartialCount ? count : 4 - PartialCount;
        std::memcpy(Partial + PartialCount, bytes, k);
        PartialCount += static_cast<uint32_t>(k);
        if (PartialCount < 4) {
            return;
        }
        Sum ^= GetLE32(Partial);
        PartialCount = 0;
    }
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: the halves of the 64-bit XOR are the XORs of
        // the words at even and at odd places, folded into one at the end.
        uint64_t wide = 0;
        for (; k + 32 <= count; k += 32) {
            uint64_t w[4];
            std::memcpy(w, bytes + k, sizeof w);
            wide ^= w[0] ^ w[1] ^ w[2] ^ w[3];
        }
        Sum ^= static_cast<uint32_t>(wide) ^ static_cast<uint32_t>(wide >> 32);
    }
    for (; k + 4 <= count; k += 4) {
        Sum ^= GetLE32(bytes + k);
    }
    PartialCount = static_cast<uint32_t>(count - k);
    std::memcpy(Partial, bytes + k, PartialCount);
}

uint32_t WordXor::Value() const {
    uint8_t last[4] = {0, 0, 0, 0};
    std::memcpy(last, Partial, PartialCount);
    return Sum ^ GetLE32(last);
}

bool XorOfWords(ByteSource& source, uint32_t* sum) {
    constexpr uint32_t kBlock = 1u << 20;
    const uint64_t size = source.Size();
    ByteBlock block = AllocateBlock(size < kBlock ? static_cast<size_t>(size) + 1 : kBlock);
    if (block == nullptr) {
        return false;
    }
    WordXor words;
    for (uint64_t at = 0; at < size;) {
        const uint32_t n = static_cast<uint32_t>(size - at < kBlock ? size - at : kBlock);
        if (!source.ReadAt(at, block.get(), n)) {
            return false;
        }
        words.Add(block.get(), n);
        at += n;
    }
    *sum = words.Value();
    return true;
}

} // namespace qdx
