// The campaign package's records and constants as a reader sees them, decoded
// from the bytes of a package (all numbers little-endian, unsigned 32-bit).
#pragma once

#include <cstddef>
#include <cstdint>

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

} // namespace qdx
