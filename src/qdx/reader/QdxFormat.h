// The campaign package's format as the reader sees it: its constants and
// records, decoded from the bytes of a package (all numbers little-endian,
// unsigned 32-bit), the name hash, the seal's hidden values, the checksum,
// and the facts that info tells of a header.
//
// The reader keeps its own format constants, name hash and seal check on
// purpose, instead of taking the packer's: it checks the packer's writer
// independently, so that a mistake in the writer's reading of the format
// shows as a package that verify refuses, not as one that both agree on.
#pragma once

#include "qdx/reader/ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qdx {

constexpr uint32_t kHeaderSize = 116;
constexpr uint32_t kFileEntrySize = 104;
constexpr uint32_t kChunkEntrySize = 20;
constexpr uint32_t kPacketEntrySize = 8;
constexpr size_t kNameFieldSize = 80;

constexpr uint32_t kFormatId = 0x0001000F;
constexpr uint32_t kMagic = 0xFA7E843F;
constexpr uint32_t kChunkBytes = 5000000;
constexpr uint32_t kAlignment = 2048;
// The longest package: the last multiple of 2048 below 2^32.
constexpr uint64_t kMaxPackageLength = 4294965248u;
// Every packed file is shorter than 2^31 bytes.
constexpr uint32_t kMaxFileLength = 0x7FFFFFFF;
constexpr uint32_t kMaxSealWidth = 31;

struct Header {
    uint32_t FormatId;
    uint32_t SealWidth;
    uint32_t Magic;
    uint32_t Version;
    uint32_t Checksum;
    uint32_t FileLength;
    uint32_t Seal[3];
    uint8_t CampaignCode[4];
    uint32_t RegionCount;
    uint32_t Reserved;
    uint32_t TriggerCount;
    uint32_t BranchOffset;
    uint32_t BranchCount;
    uint32_t FileInfoOffset;
    uint32_t FileInfoCount;
    uint32_t ChunkInfoOffset;
    uint32_t ChunkInfoCount;
    uint32_t PacketInfoOffset;
    uint32_t PacketInfoCount;
    uint32_t ExtraOffset;
    uint32_t ExtraSize;
    uint32_t ExtraCount;
    uint32_t HeaderBlobOffset;
    uint32_t HeaderBlobSize;
    uint32_t StringListOffset;
    uint32_t StringListSize;
    uint32_t StringCount;
};

struct FileEntry {
    uint8_t Name[kNameFieldSize];
    uint32_t HashId;
    uint32_t Len;
    uint32_t ChkCnt;
    uint32_t ChkIdx;
    uint32_t HeaderOffset;
    uint32_t HeaderLen;
};

struct ChunkEntry {
    uint32_t Flag;
    uint32_t FileStart;
    uint32_t FileEnd;
    uint32_t PktCnt;
    uint32_t PktIdx;
};

struct PacketEntry {
    uint32_t PosStart;
    uint32_t PosEnd;
};

Header DecodeHeader(const uint8_t* bytes);           // kHeaderSize bytes
FileEntry DecodeFileEntry(const uint8_t* bytes);     // kFileEntrySize bytes
ChunkEntry DecodeChunkEntry(const uint8_t* bytes);   // kChunkEntrySize bytes
PacketEntry DecodePacketEntry(const uint8_t* bytes); // kPacketEntrySize bytes

// Rounds up to the next multiple of 2048 (unchanged when it is one).
constexpr uint64_t AlignUp(uint64_t offset) {
    return (offset + (kAlignment - 1)) / kAlignment * kAlignment;
}

// The number of chunks a file of this length is stored in.
constexpr uint32_t ChunkCountFor(uint32_t length) {
    return static_cast<uint32_t>((uint64_t{length} + kChunkBytes - 1) / kChunkBytes);
}

// Where the layout puts the tables and the data area, computed from the
// counts alone in 64 bits, so that no stored count can overflow it.
struct Layout {
    uint64_t FileTable;   // 116
    uint64_t ChunkTable;  // 116 + 104F
    uint64_t PacketTable; // 116 + 104F + 20K
    uint64_t TablesEnd;   // 116 + 104F + 20K + 8P
    uint64_t DataBase;    // TablesEnd + B rounded up to 2048
};
Layout LayoutOf(const Header& header);

// The version number's four parts, two decimal digits each below p1.
struct VersionParts {
    uint32_t P1, P2, P3, P4;
};
VersionParts SplitVersion(uint32_t version);
// The version as the packer was given it: "1.2.0.4".
std::string VersionText(uint32_t version);

// The package's name hash: 'a'..'z' count as 'A'..'Z' and ':' as '/'; the
// empty name hashes to 0.
uint32_t HashName(const uint8_t* name, size_t length);

// The seal field's hidden values: the fixed signature and the random value
// whose highest set bit SealWidth gives.
constexpr uint32_t kSealSignature = 0x9E3D51A7;

// Positions 0..95 of the 96-bit field: bit (p mod 32) of word (p div 32).
constexpr int SignaturePosition(int bit) {
    return (37 * bit + 5) % 96;
}
constexpr int ValuePosition(int bit) {
    return (37 * (bit + 32) + 5) % 96;
}

uint32_t SealSignatureOf(const uint32_t seal[3]);
// The value's bits 0..width (width at most 31).
uint32_t SealValueOf(const uint32_t seal[3], uint32_t width);
// Whether width names the value's highest set bit (0 for a value of 0 or 1).
bool SealWidthHolds(const uint32_t seal[3], uint32_t width);

// The package's checksum: the XOR of all of the file's 32-bit little-endian
// words, the last one padded with zero bytes when the length is not a
// multiple of 4. A sound package's words XOR to zero, its Checksum field
// included. WordXor takes it over bytes given in blocks of any length, in
// file order.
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

// The XOR of the whole source, read in blocks; false when it cannot be read.
// Memory that runs out for the block throws std::bad_alloc.
bool XorOfWords(ByteSource& source, uint32_t* sum);

// What info tells about a package, collected once: the header's fields, the
// layout that its counts call for, whether the checksum holds and what the
// seal carries.
struct HeaderFacts {
    Header Fields{};
    Layout Expected{};
    uint64_t Size = 0; // the file's length
    bool ChecksumHolds = false;
    uint32_t WordXor = 0; // the XOR of all words
    uint32_t Signature = 0;
    bool SealWidthHolds = false; // meaningful for a width up to 31
};

// From the header read from source; reads the whole source for the
// checksum, and is false when it cannot be read (a package that cannot be
// read whole has no facts to tell). Memory that runs out throws
// std::bad_alloc.
bool CollectHeaderFacts(const Header& header, ByteSource& source, HeaderFacts* facts);

} // namespace qdx
