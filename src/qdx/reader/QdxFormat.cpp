/*
 * Turns the raw bytes of a package's records into structs by reading each field at its fixed
 * offset, so neither struct padding nor the host's byte order matters. Nothing is checked here:
 * the caller must hand over a full record and judge the values itself. LayoutOf then works out
 * where tables and data belong from a decoded header's counts and blob size, not from its stored
 * offsets.
 */
#include "qdx/reader/QdxFormat.h"

#include "fileio/ByteOrder.h"

#include <cstring>

namespace qdx {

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
    // The whole field is copied and no terminator is added, so Name must be read with its size as
    // the bound.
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
    // The braces fill the struct by position, so its fields must stay in the record's order.
    return ChunkEntry{GetLE32(b), GetLE32(b + 4), GetLE32(b + 8), GetLE32(b + 12), GetLE32(b + 16)};
}

PacketEntry DecodePacketEntry(const uint8_t* b) {
    return PacketEntry{GetLE32(b), GetLE32(b + 4)};
}

Layout LayoutOf(const Header& h) {
    Layout l;
    l.FileTable = kHeaderSize;
    l.ChunkTable = l.FileTable + uint64_t{kFileEntrySize} * h.FileInfoCount;
    l.PacketTable = l.ChunkTable + uint64_t{kChunkEntrySize} * h.ChunkInfoCount;
    l.TablesEnd = l.PacketTable + uint64_t{kPacketEntrySize} * h.PacketInfoCount;
    // With one file, chunk and packet the tables end at 116 + 104 + 20 + 8 = 248; a blob of 100
    // bytes gives 348, rounded up to 2048.
    l.DataBase = AlignUp(l.TablesEnd + h.HeaderBlobSize);
    return l;
}

VersionParts SplitVersion(uint32_t v) {
    // 1020304 splits into 1, 2, 3 and 4.
    return VersionParts{v / 1000000, v / 10000 % 100, v / 100 % 100, v % 100};
}

} // namespace qdx
