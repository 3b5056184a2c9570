// The package's on-disk records. All numbers are little-endian on disk; the
// records are encoded field by field, never by copying these structs.
#pragma once

#include <cstdint>

constexpr uint32_t kFormatId = 0x0001000F;
constexpr uint32_t kPackageMagic = 0xFA7E843F;

constexpr uint32_t kHeaderSize = 116;
constexpr uint32_t kFileInfoSize = 104;
constexpr uint32_t kChunkInfoSize = 20;
constexpr uint32_t kPacketInfoSize = 8;
constexpr uint32_t kFileInfoNameSize = 80;
constexpr uint8_t FillByte = 0x00;

struct PackageHeader {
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

struct FileInfo {
    char Name[kFileInfoNameSize];
    uint32_t HashId;
    uint32_t Len;
    uint32_t ChkCnt;
    uint32_t ChkIdx;
    uint32_t HeaderOffset;
    uint32_t HeaderLen;
};

struct ChunkInfo {
    uint32_t Flag;
    uint32_t FileStart;
    uint32_t FileEnd;
    uint32_t PktCnt;
    uint32_t PktIdx;
};

struct PacketInfo {
    uint32_t PosStart;
    uint32_t PosEnd;
};

// ---- Encoding (the writing side) -------------------------------------------
// Each encoder writes the record field by field, little-endian, into a buffer
// of exactly the record's on-disk size.

void EncodePackageHeader(const PackageHeader& header, uint8_t out[kHeaderSize]);
void EncodeFileInfo(const FileInfo& info, uint8_t out[kFileInfoSize]);
void EncodeChunkInfo(const ChunkInfo& info, uint8_t out[kChunkInfoSize]);
void EncodePacketInfo(const PacketInfo& info, uint8_t out[kPacketInfoSize]);
