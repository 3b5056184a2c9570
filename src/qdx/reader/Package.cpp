#include "qdx/reader/Package.h"

namespace qdx {

namespace {

bool ReadEntry(ReadWindow& window, const TablePlace& table, uint32_t index, uint8_t* out) {
    if (index >= table.Count) {
        return false;
    }
    return window.Read(table.Offset + uint64_t{index} * table.EntrySize, out, table.EntrySize);
}

} // namespace

Package::OpenResult Package::Open() {
    const uint64_t size = Bytes.Size();
    if (size < 4) {
        return OpenResult::NotPackage;
    }
    uint8_t raw[kHeaderSize] = {};
    const uint32_t count = size < kHeaderSize ? static_cast<uint32_t>(size) : kHeaderSize;
    if (!Bytes.ReadAt(0, raw, count)) {
        return OpenResult::ReadFailed;
    }
    Fields = DecodeHeader(raw);
    if (Fields.FormatId != kFormatId || (count >= 12 && Fields.Magic != kMagic)) {
        return OpenResult::NotPackage;
    }
    if (count < kHeaderSize) {
        return OpenResult::TooShort;
    }
    Planned = LayoutOf(Fields);
    return OpenResult::Ok;
}

TablePlace Package::FileTable() const {
    return TablePlace{Fields.FileInfoOffset, Fields.FileInfoCount, kFileEntrySize};
}
TablePlace Package::ChunkTable() const {
    return TablePlace{Fields.ChunkInfoOffset, Fields.ChunkInfoCount, kChunkEntrySize};
}
TablePlace Package::PacketTable() const {
    return TablePlace{Fields.PacketInfoOffset, Fields.PacketInfoCount, kPacketEntrySize};
}

bool Package::ReadFileWith(ReadWindow& window, uint32_t index, FileEntry* out) {
    uint8_t raw[kFileEntrySize];
    if (!ReadEntry(window, FileTable(), index, raw)) {
        return false;
    }
    *out = DecodeFileEntry(raw);
    return true;
}

bool Package::ReadChunk(uint32_t index, ChunkEntry* out) {
    uint8_t raw[kChunkEntrySize];
    if (!ReadEntry(Chunks, ChunkTable(), index, raw)) {
        return false;
    }
    *out = DecodeChunkEntry(raw);
    return true;
}

bool Package::ReadPacket(uint32_t index, PacketEntry* out) {
    uint8_t raw[kPacketEntrySize];
    if (!ReadEntry(Packets, PacketTable(), index, raw)) {
        return false;
    }
    *out = DecodePacketEntry(raw);
    return true;
}

} // namespace qdx
