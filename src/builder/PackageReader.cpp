#include "builder/PackageReader.h"

#include <cstring>

uint32_t GetU32(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

PackageHeader DecodePackageHeader(const uint8_t in[kHeaderSize]) {
    PackageHeader header{};
    header.FormatId = GetU32(in + 0);
    header.SealWidth = GetU32(in + 4);
    header.Magic = GetU32(in + 8);
    header.Version = GetU32(in + 12);
    header.Checksum = GetU32(in + 16);
    header.FileLength = GetU32(in + 20);
    header.Seal[0] = GetU32(in + 24);
    header.Seal[1] = GetU32(in + 28);
    header.Seal[2] = GetU32(in + 32);
    std::memcpy(header.CampaignCode, in + 36, 4);
    header.RegionCount = GetU32(in + 40);
    header.Reserved = GetU32(in + 44);
    header.TriggerCount = GetU32(in + 48);
    header.BranchOffset = GetU32(in + 52);
    header.BranchCount = GetU32(in + 56);
    header.FileInfoOffset = GetU32(in + 60);
    header.FileInfoCount = GetU32(in + 64);
    header.ChunkInfoOffset = GetU32(in + 68);
    header.ChunkInfoCount = GetU32(in + 72);
    header.PacketInfoOffset = GetU32(in + 76);
    header.PacketInfoCount = GetU32(in + 80);
    header.ExtraOffset = GetU32(in + 84);
    header.ExtraSize = GetU32(in + 88);
    header.ExtraCount = GetU32(in + 92);
    header.HeaderBlobOffset = GetU32(in + 96);
    header.HeaderBlobSize = GetU32(in + 100);
    header.StringListOffset = GetU32(in + 104);
    header.StringListSize = GetU32(in + 108);
    header.StringCount = GetU32(in + 112);
    return header;
}

FileInfo DecodeFileInfo(const uint8_t in[kFileInfoSize]) {
    FileInfo info{};
    std::memcpy(info.Name, in, kFileInfoNameSize);
    info.HashId = GetU32(in + 80);
    info.Len = GetU32(in + 84);
    info.ChkCnt = GetU32(in + 88);
    info.ChkIdx = GetU32(in + 92);
    info.HeaderOffset = GetU32(in + 96);
    info.HeaderLen = GetU32(in + 100);
    return info;
}

ChunkInfo DecodeChunkInfo(const uint8_t in[kChunkInfoSize]) {
    ChunkInfo info{};
    info.Flag = GetU32(in + 0);
    info.FileStart = GetU32(in + 4);
    info.FileEnd = GetU32(in + 8);
    info.PktCnt = GetU32(in + 12);
    info.PktIdx = GetU32(in + 16);
    return info;
}

PacketInfo DecodePacketInfo(const uint8_t in[kPacketInfoSize]) {
    PacketInfo info{};
    info.PosStart = GetU32(in + 0);
    info.PosEnd = GetU32(in + 4);
    return info;
}
