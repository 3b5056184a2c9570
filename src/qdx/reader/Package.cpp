/*
 * Reads a package's header, then its table entries and file data on demand. Open must succeed
 * first, since the tables are located by the header fields it decodes. Entries go through a small
 * window per table, while ReadData keeps a larger window of its own for data read in ascending
 * order.
 */
#include "qdx/reader/Package.h"

#include <cstring>
#include <new>

namespace qdx {

namespace {

bool ReadEntry(ReadWindow& window, const TablePlace& table, uint32_t index, uint8_t* out) {
    if (index >= table.Count) {
        return false;
    }
    // The index is widened before the multiplication, so the position of a late entry does not
    // wrap at 32 bits.
    return window.Read(table.Offset + uint64_t{index} * table.EntrySize, out, table.EntrySize);
}

} // namespace

Package::OpenResult Package::Open() {
    const uint64_t size = Bytes.Size();
    if (size < 4) {
        return OpenResult::NotPackage;
    }
    uint8_t raw[kHeaderSize] = {};
    // A short file is read as far as it goes and the rest of raw stays zero, so the header can be
    // decoded either way.
    const uint32_t count = size < kHeaderSize ? static_cast<uint32_t>(size) : kHeaderSize;
    if (!Bytes.ReadAt(0, raw, count)) {
        return OpenResult::ReadFailed;
    }
    Fields = DecodeHeader(raw);
    // The magic ends at byte 12, so a shorter file is judged by its first word alone: 10 bytes
    // that begin with kFormatId give TooShort, not NotPackage. Fields is already filled at this
    // point, which lets a caller report the values that were refused.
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

bool Package::ReadData(uint64_t offset, void* out, uint32_t count) {
    // The order of the tests keeps the unsigned subtractions from wrapping. A read that lies only
    // partly in the window counts as a miss.
    if (Data != nullptr && offset >= DataStart && offset - DataStart <= DataFilled &&
        count <= DataFilled - (offset - DataStart)) {
        std::memcpy(out, Data.get() + (offset - DataStart), count);
        return true;
    }
    // Read ahead only for reads that go forward from the one before, as a
    // walk through the files in their order does; any other read takes the
    // bytes asked for and no more.
    const bool forward = offset >= LastEnd && offset - LastEnd < kDataWindow;
    // Reads served from the window do not move LastEnd, so distance is measured from the last
    // miss. After a miss of 100 bytes at 0 fills the window, a 200-byte read at 131000 misses, but
    // is 130900 past LastEnd and still counts as forward.
    LastEnd = offset + count;
    if (count > kDataWindow / 4 || !forward) {
        return Bytes.ReadAt(offset, out, count);
    }
    if (Data == nullptr) {
        // Without memory for the window every read goes to the file.
        Data.reset(new (std::nothrow) uint8_t[kDataWindow]);
        if (Data == nullptr) {
            return Bytes.ReadAt(offset, out, count);
        }
    }
    const uint64_t size = Bytes.Size();
    if (offset > size || count > size - offset) {
        return false;
    }
    const uint64_t left = size - offset;
    const uint32_t fill = left < kDataWindow ? static_cast<uint32_t>(left) : kDataWindow;
    // Emptied before the read, because a failed read may have overwritten part of the buffer that
    // the old DataStart and DataFilled describe.
    DataFilled = 0;
    if (!Bytes.ReadAt(offset, Data.get(), fill)) {
        return false;
    }
    DataStart = offset;
    DataFilled = fill;
    std::memcpy(out, Data.get(), count);
    return true;
}

} // namespace qdx
