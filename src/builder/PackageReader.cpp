/*
 * Rebuilds the in-memory records from their on-disk bytes, the inverse of the encoders in
 * PackageFormat.cpp: an offset changed there must change here as well. Numbers are read as
 * little-endian words through GetLE32, so the result does not depend on the host. The decoders
 * neither read files nor judge values: the caller supplies a whole record and checks offsets and
 * counts before using them as positions.
 */
#include "builder/PackageReader.h"

#include "fileio/ByteOrder.h"

#include <cstring>

PackageHeader DecodePackageHeader(const uint8_t in[kHeaderSize]) {
    PackageHeader header{};
    header.FormatId = GetLE32(in + 0);
    header.SealWidth = GetLE32(in + 4);
    header.Magic = GetLE32(in + 8);
    header.Version = GetLE32(in + 12);
    header.Checksum = GetLE32(in + 16);
    header.FileLength = GetLE32(in + 20);
    header.Seal[0] = GetLE32(in + 24);
    header.Seal[1] = GetLE32(in + 28);
    header.Seal[2] = GetLE32(in + 32);
    // Copied as bytes because the encoder stored it that way; nothing here adds a terminator.
    std::memcpy(header.CampaignCode, in + 36, 4);
    header.RegionCount = GetLE32(in + 40);
    header.Reserved = GetLE32(in + 44);
    header.TriggerCount = GetLE32(in + 48);
    header.BranchOffset = GetLE32(in + 52);
    header.BranchCount = GetLE32(in + 56);
    header.FileInfoOffset = GetLE32(in + 60);
    header.FileInfoCount = GetLE32(in + 64);
    header.ChunkInfoOffset = GetLE32(in + 68);
    header.ChunkInfoCount = GetLE32(in + 72);
    header.PacketInfoOffset = GetLE32(in + 76);
    header.PacketInfoCount = GetLE32(in + 80);
    header.ExtraOffset = GetLE32(in + 84);
    header.ExtraSize = GetLE32(in + 88);
    header.ExtraCount = GetLE32(in + 92);
    header.HeaderBlobOffset = GetLE32(in + 96);
    header.HeaderBlobSize = GetLE32(in + 100);
    header.StringListOffset = GetLE32(in + 104);
    header.StringListSize = GetLE32(in + 108);
    header.StringCount = GetLE32(in + 112);
    return header;
}

FileInfo DecodeFileInfo(const uint8_t in[kFileInfoSize]) {
    FileInfo info{};
    // The whole fixed-width field is taken, so a name that fills it comes back without a
    // terminating zero.
    std::memcpy(info.Name, in, kFileInfoNameSize);
    info.HashId = GetLE32(in + 80);
    info.Len = GetLE32(in + 84);
    info.ChkCnt = GetLE32(in + 88);
    info.ChkIdx = GetLE32(in + 92);
    info.HeaderOffset = GetLE32(in + 96);
    info.HeaderLen = GetLE32(in + 100);
    return info;
}

ChunkInfo DecodeChunkInfo(const uint8_t in[kChunkInfoSize]) {
    ChunkInfo info{};
    info.Flag = GetLE32(in + 0);
    info.FileStart = GetLE32(in + 4);
    info.FileEnd = GetLE32(in + 8);
    info.PktCnt = GetLE32(in + 12);
    info.PktIdx = GetLE32(in + 16);
    return info;
}

PacketInfo DecodePacketInfo(const uint8_t in[kPacketInfoSize]) {
    PacketInfo info{};
    // The bytes 00 02 00 00 give 512.
    info.PosStart = GetLE32(in + 0);
    info.PosEnd = GetLE32(in + 4);
    return info;
}
