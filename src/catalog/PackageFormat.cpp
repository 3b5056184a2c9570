/*
 * Serialises each record at fixed byte offsets, so struct padding never reaches the disk. Numbers
 * go through PutLE32, while the two byte arrays are copied as they stand. The encoders share no
 * state and check no values: the caller settles counts and offsets beforehand and supplies a
 * buffer of the full record size, which the array parameters do not enforce.
 */
#include "catalog/PackageFormat.h"

#include "fileio/ByteOrder.h"

#include <cstring>

void EncodePackageHeader(const PackageHeader& header, uint8_t out[kHeaderSize]) {
    PutLE32(out + 0, header.FormatId);
    PutLE32(out + 4, header.SealWidth);
    PutLE32(out + 8, header.Magic);
    PutLE32(out + 12, header.Version);
    PutLE32(out + 16, header.Checksum);
    PutLE32(out + 20, header.FileLength);
    PutLE32(out + 24, header.Seal[0]);
    PutLE32(out + 28, header.Seal[1]);
    PutLE32(out + 32, header.Seal[2]);
    // Raw bytes keep their order on any host; four of them put the next field at 36 + 4 = 40.
    std::memcpy(out + 36, header.CampaignCode, 4);
    PutLE32(out + 40, header.RegionCount);
    PutLE32(out + 44, header.Reserved);
    PutLE32(out + 48, header.TriggerCount);
    PutLE32(out + 52, header.BranchOffset);
    PutLE32(out + 56, header.BranchCount);
    PutLE32(out + 60, header.FileInfoOffset);
    PutLE32(out + 64, header.FileInfoCount);
    PutLE32(out + 68, header.ChunkInfoOffset);
    PutLE32(out + 72, header.ChunkInfoCount);
    PutLE32(out + 76, header.PacketInfoOffset);
    PutLE32(out + 80, header.PacketInfoCount);
    PutLE32(out + 84, header.ExtraOffset);
    PutLE32(out + 88, header.ExtraSize);
    PutLE32(out + 92, header.ExtraCount);
    PutLE32(out + 96, header.HeaderBlobOffset);
    PutLE32(out + 100, header.HeaderBlobSize);
    PutLE32(out + 104, header.StringListOffset);
    PutLE32(out + 108, header.StringListSize);
    // The last field ends at 112 + 4 = 116, which is kHeaderSize; an added field must raise that
    // too.
    PutLE32(out + 112, header.StringCount);
}

void EncodeFileInfo(const FileInfo& info, uint8_t out[kFileInfoSize]) {
    // All 80 bytes go out, even those after a terminator, so the whole array must be initialised.
    std::memcpy(out, info.Name, kFileInfoNameSize);
    PutLE32(out + 80, info.HashId);
    PutLE32(out + 84, info.Len);
    PutLE32(out + 88, info.ChkCnt);
    PutLE32(out + 92, info.ChkIdx);
    PutLE32(out + 96, info.HeaderOffset);
    PutLE32(out + 100, info.HeaderLen);
}

void EncodeChunkInfo(const ChunkInfo& info, uint8_t out[kChunkInfoSize]) {
    PutLE32(out + 0, info.Flag);
    PutLE32(out + 4, info.FileStart);
    PutLE32(out + 8, info.FileEnd);
    PutLE32(out + 12, info.PktCnt);
    PutLE32(out + 16, info.PktIdx);
}

void EncodePacketInfo(const PacketInfo& info, uint8_t out[kPacketInfoSize]) {
    PutLE32(out + 0, info.PosStart);
    PutLE32(out + 4, info.PosEnd);
}
