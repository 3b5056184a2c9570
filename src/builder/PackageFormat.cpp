/*
 * Turns the package's in-memory records into their on-disk bytes, field by field at fixed offsets,
 * so neither struct padding nor the host's byte order reaches the file. The encoders share PutU32
 * for numbers, copy text fields as raw bytes and keep no state, so they can run in any order. The
 * offsets must agree with the decoders in PackageReader.cpp.
 */
#include "builder/PackageFormat.h"

#include <cstring>

void PutU32(uint8_t* out, uint32_t value) {
    // Shifting puts the lowest byte first on any host: 0x01020304 is stored as 04 03 02 01.
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

void EncodePackageHeader(const PackageHeader& header, uint8_t out[kHeaderSize]) {
    PutU32(out + 0, header.FormatId);
    PutU32(out + 4, header.SealWidth);
    PutU32(out + 8, header.Magic);
    PutU32(out + 12, header.Version);
    // StoreSeal later patches offsets 4, 16, 20 and 24 to 35 in the written package, so moving one
    // of these fields means changing it too.
    PutU32(out + 16, header.Checksum);
    PutU32(out + 20, header.FileLength);
    PutU32(out + 24, header.Seal[0]);
    PutU32(out + 28, header.Seal[1]);
    PutU32(out + 32, header.Seal[2]);
    std::memcpy(out + 36, header.CampaignCode, 4);
    PutU32(out + 40, header.RegionCount);
    PutU32(out + 44, header.Reserved);
    PutU32(out + 48, header.TriggerCount);
    PutU32(out + 52, header.BranchOffset);
    PutU32(out + 56, header.BranchCount);
    PutU32(out + 60, header.FileInfoOffset);
    PutU32(out + 64, header.FileInfoCount);
    PutU32(out + 68, header.ChunkInfoOffset);
    PutU32(out + 72, header.ChunkInfoCount);
    PutU32(out + 76, header.PacketInfoOffset);
    PutU32(out + 80, header.PacketInfoCount);
    PutU32(out + 84, header.ExtraOffset);
    PutU32(out + 88, header.ExtraSize);
    PutU32(out + 92, header.ExtraCount);
    PutU32(out + 96, header.HeaderBlobOffset);
    PutU32(out + 100, header.HeaderBlobSize);
    PutU32(out + 104, header.StringListOffset);
    PutU32(out + 108, header.StringListSize);
    PutU32(out + 112, header.StringCount);
}

void EncodeFileInfo(const FileInfo& info, uint8_t out[kFileInfoSize]) {
    // The name is copied at its full width, bytes after a terminator included, so info.Name must
    // be initialised throughout.
    std::memcpy(out, info.Name, kFileInfoNameSize);
    PutU32(out + 80, info.HashId);
    PutU32(out + 84, info.Len);
    PutU32(out + 88, info.ChkCnt);
    PutU32(out + 92, info.ChkIdx);
    PutU32(out + 96, info.HeaderOffset);
    PutU32(out + 100, info.HeaderLen);
}

void EncodeChunkInfo(const ChunkInfo& info, uint8_t out[kChunkInfoSize]) {
    PutU32(out + 0, info.Flag);
    PutU32(out + 4, info.FileStart);
    PutU32(out + 8, info.FileEnd);
    PutU32(out + 12, info.PktCnt);
    PutU32(out + 16, info.PktIdx);
}

void EncodePacketInfo(const PacketInfo& info, uint8_t out[kPacketInfoSize]) {
    PutU32(out + 0, info.PosStart);
    PutU32(out + 4, info.PosEnd);
}
