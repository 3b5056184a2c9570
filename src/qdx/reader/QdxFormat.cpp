/*
 * Decodes a package's records from raw bytes and computes what they can be checked against: table
 * positions, the name hash, the bits spread over the seal and the XOR of the whole file. The
 * decoders copy fields without judging them. CollectHeaderFacts brings the parts together for one
 * header: it works out the layout, runs the source through WordXor block by block and reads the
 * seal.
 */
#include "qdx/reader/QdxFormat.h"

#include "fileio/ByteOrder.h"
#include "platform/NameMatch.h"
#include "qdx/common/ByteBlock.h"

#include <bit>
#include <cstring>
#include <new>

namespace qdx {

namespace {

// A byte of a name as the hash takes it.
uint32_t HashByte(uint8_t b) {
    if (b == ':') {
        return '/';
    }
    // The cast to uint8_t keeps bytes from 0x80 up from being sign-extended when widened to 32
    // bits.
    return static_cast<uint8_t>(plat::UpperAscii(static_cast<char>(b)));
}

// Position 42, for example, is bit 10 of word 1.
uint32_t BitAt(const uint32_t seal[3], int position) {
    return (seal[position / 32] >> (position % 32)) & 1u;
}

} // namespace

// The caller supplies all kHeaderSize bytes; the last field takes bytes 112 to 115. No value is
// checked here.
Header DecodeHeader(const uint8_t* b) {
    Header h;
    h.FormatId = GetLE32(b + 0);
    h.SealWidth = GetLE32(b + 4);
    h.Magic = GetLE32(b + 8);
    h.Version = GetLE32(b + 12);
    h.Checksum = GetLE32(b + 16);
    h.FileLength = GetLE32(b + 20);
    h.Seal[0] = GetLE32(b + 24);
    h.Seal[1] = GetLE32(b + 28);
    h.Seal[2] = GetLE32(b + 32);
    std::memcpy(h.CampaignCode, b + 36, 4);
    h.RegionCount = GetLE32(b + 40);
    h.Reserved = GetLE32(b + 44);
    h.TriggerCount = GetLE32(b + 48);
    h.BranchOffset = GetLE32(b + 52);
    h.BranchCount = GetLE32(b + 56);
    h.FileInfoOffset = GetLE32(b + 60);
    h.FileInfoCount = GetLE32(b + 64);
    h.ChunkInfoOffset = GetLE32(b + 68);
    h.ChunkInfoCount = GetLE32(b + 72);
    h.PacketInfoOffset = GetLE32(b + 76);
    h.PacketInfoCount = GetLE32(b + 80);
    h.ExtraOffset = GetLE32(b + 84);
    h.ExtraSize = GetLE32(b + 88);
    h.ExtraCount = GetLE32(b + 92);
    h.HeaderBlobOffset = GetLE32(b + 96);
    h.HeaderBlobSize = GetLE32(b + 100);
    h.StringListOffset = GetLE32(b + 104);
    h.StringListSize = GetLE32(b + 108);
    h.StringCount = GetLE32(b + 112);
    return h;
}

FileEntry DecodeFileEntry(const uint8_t* b) {
    FileEntry e;
    // The whole field is copied, with whatever follows the first zero, so that its padding can
    // still be examined. A name that fills the field has no terminator, so Name must not be used
    // as a C string.
    std::memcpy(e.Name, b, kNameFieldSize);
    e.HashId = GetLE32(b + 80);
    e.Len = GetLE32(b + 84);
    e.ChkCnt = GetLE32(b + 88);
    e.ChkIdx = GetLE32(b + 92);
    e.HeaderOffset = GetLE32(b + 96);
    e.HeaderLen = GetLE32(b + 100);
    return e;
}

ChunkEntry DecodeChunkEntry(const uint8_t* b) {
    // The values fill the struct by position, so the order of ChunkEntry's members must stay that
    // of the stored record.
    return ChunkEntry{GetLE32(b), GetLE32(b + 4), GetLE32(b + 8), GetLE32(b + 12), GetLE32(b + 16)};
}

PacketEntry DecodePacketEntry(const uint8_t* b) {
    return PacketEntry{GetLE32(b), GetLE32(b + 4)};
}

// Each table starts where the one before it ends. With 2 files, 3 chunks, 3 packets and no header
// blob, the tables start at 116, 324 and 384, end at 408, and the data begins at 2048.
Layout LayoutOf(const Header& h) {
    Layout l;
    l.FileTable = kHeaderSize;
    l.ChunkTable = l.FileTable + uint64_t{kFileEntrySize} * h.FileInfoCount;
    l.PacketTable = l.ChunkTable + uint64_t{kChunkEntrySize} * h.ChunkInfoCount;
    l.TablesEnd = l.PacketTable + uint64_t{kPacketEntrySize} * h.PacketInfoCount;
    l.DataBase = AlignUp(l.TablesEnd + h.HeaderBlobSize);
    return l;
}

std::string VersionText(uint32_t version) {
    const VersionParts v = SplitVersion(version);
    return std::to_string(v.P1) + "." + std::to_string(v.P2) + "." + std::to_string(v.P3) + "." +
           std::to_string(v.P4);
}

VersionParts SplitVersion(uint32_t v) {
    // 1020004 splits into 1, 2, 0 and 4. The first part is not reduced, so it can exceed 99.
    return VersionParts{v / 1000000, v / 10000 % 100, v / 100 % 100, v % 100};
}

uint32_t HashName(const uint8_t* name, size_t length) {
    if (length == 0) {
        return 0;
    }
    uint32_t h = HashByte(name[0]) << 8;
    for (size_t k = 1; k < length; ++k) {
        // The old h is used on the whole right side, and sums wrap at 32 bits. "AB" starts as
        // 0x4100 (16640) and becomes 16640 + 0 + 66 * 1040 = 85280.
        h = h + static_cast<uint32_t>(k - 1) + HashByte(name[k]) * (h >> 4);
    }
    return h;
}

uint32_t SealSignatureOf(const uint32_t seal[3]) {
    uint32_t value = 0;
    for (int i = 0; i < 32; ++i) {
        // Bits 0, 1, 2 and 3 come from positions 5, 42, 79 and 20. As 37 and 96 share no factor,
        // no position is used twice, nor shared with the value's bits.
        value |= BitAt(seal, SignaturePosition(i)) << i;
    }
    return value;
}

uint32_t SealValueOf(const uint32_t seal[3], uint32_t width) {
    uint32_t value = 0;
    // The second condition keeps the shift below 32 whatever width is passed.
    for (uint32_t i = 0; i <= width && i < 32; ++i) {
        value |= BitAt(seal, ValuePosition(static_cast<int>(i))) << i;
    }
    return value;
}

bool SealWidthHolds(const uint32_t seal[3], uint32_t width) {
    // Must come before the shift by width, which is undefined from 32 up.
    if (width > 31) {
        return false;
    }
    // Width 3 needs bit 3 set, so bits 0..3 read as 8 to 15. Width 0 needs no set bit, as both 0
    // and 1 have it.
    return width == 0 || ((SealValueOf(seal, width) >> width) & 1u) != 0;
}

// Blocks may end inside a word; the odd bytes wait in Partial. After blocks of 6 and 5 bytes, two
// words are in Sum and 3 bytes are waiting.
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
    // Only here does a word copied straight from memory equal what GetLE32 gives; other hosts take
    // every word in the loop below.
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

// Pads a copy, so Partial is unchanged and more bytes can be added afterwards.
uint32_t WordXor::Value() const {
    uint8_t last[4] = {0, 0, 0, 0};
    std::memcpy(last, Partial, PartialCount);
    return Sum ^ GetLE32(last);
}

bool XorOfWords(ByteSource& source, uint32_t* sum) {
    constexpr uint32_t kBlock = 1u << 20;
    const uint64_t size = source.Size();
    // The extra byte keeps the request above zero for an empty source, whose XOR is 0.
    ByteBlock block = AllocateBlock(size < kBlock ? static_cast<size_t>(size) + 1 : kBlock);
    if (block == nullptr) {
        throw std::bad_alloc();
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

// A wrong checksum or seal is recorded in the facts and still returns true. When the source cannot
// be read, the fields, layout and size are already filled in but the rest is not.
bool CollectHeaderFacts(const Header& header, ByteSource& source, HeaderFacts* facts) {
    facts->Fields = header;
    facts->Expected = LayoutOf(header);
    facts->Size = source.Size();
    if (!XorOfWords(source, &facts->WordXor)) {
        return false;
    }
    facts->ChecksumHolds = facts->WordXor == 0;
    facts->Signature = SealSignatureOf(facts->Fields.Seal);
    facts->SealWidthHolds = facts->Fields.SealWidth <= kMaxSealWidth &&
                            SealWidthHolds(facts->Fields.Seal, facts->Fields.SealWidth);
    return true;
}

} // namespace qdx
