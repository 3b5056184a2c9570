/*
 * Decodes the header, then fetches table entries and file data on demand. Open comes first,
 * because the table places are taken from the fields it decodes. Entries pass through a small
 * window per table, while ReadData has a larger window of its own, so that walking a table and
 * reading contents do not push out each other's blocks. OpenPackage, OpenedPackage and ReadEntry
 * wrap these calls for commands, turning a failure into a console line and a status or false.
 */
#include "qdx/reader/Package.h"

#include "qdx/common/TextFormat.h"

#include <cstring>
#include <new>

namespace qdx {

namespace {

using ull = unsigned long long;

// Needs room for EntrySize bytes at out. The index is widened before the multiplication so that
// the product cannot wrap at 32 bits. An entry inside the file can be read even when the table as
// a whole runs past its end.
bool ReadTableEntry(ReadWindow& window, const TablePlace& table, uint32_t index, uint8_t* out) {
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
    // Zeroed, so that the fields a short file lacks decode from zeros and not from stray stack
    // bytes.
    uint8_t raw[kHeaderSize] = {};
    const uint32_t count = size < kHeaderSize ? static_cast<uint32_t>(size) : kHeaderSize;
    if (!Bytes.ReadAt(0, raw, count)) {
        return OpenResult::ReadFailed;
    }
    Fields = DecodeHeader(raw);
    // The magic takes bytes 8 to 11, so it is compared from 12 bytes on. A file of 10 bytes with
    // the right identifier passes here and is then TooShort.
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

// The caller chooses the window, so a second walk over the file table can keep its own block
// instead of evicting the one in Files. *out is written on success alone.
bool Package::ReadFileWith(ReadWindow& window, uint32_t index, FileEntry* out) {
    uint8_t raw[kFileEntrySize];
    if (!ReadTableEntry(window, FileTable(), index, raw)) {
        return false;
    }
    *out = DecodeFileEntry(raw);
    return true;
}

bool Package::ReadChunk(uint32_t index, ChunkEntry* out) {
    uint8_t raw[kChunkEntrySize];
    if (!ReadTableEntry(Chunks, ChunkTable(), index, raw)) {
        return false;
    }
    *out = DecodeChunkEntry(raw);
    return true;
}

bool Package::ReadPacket(uint32_t index, PacketEntry* out) {
    uint8_t raw[kPacketEntrySize];
    if (!ReadTableEntry(Packets, PacketTable(), index, raw)) {
        return false;
    }
    *out = DecodePacketEntry(raw);
    return true;
}

bool Package::ReadData(uint64_t offset, void* out, uint32_t count) {
    // The second and third tests make the subtraction in the last one sound: offset - DataStart is
    // at most DataFilled by then.
    if (Data != nullptr && offset >= DataStart && offset - DataStart <= DataFilled &&
        count <= DataFilled - (offset - DataStart)) {
        std::memcpy(out, Data.get() + (offset - DataStart), count);
        return true;
    }
    // Read ahead only for reads that go forward from the one before, as a
    // walk through the files in their order does; any other read takes the
    // bytes asked for and no more.
    const bool forward = offset >= LastEnd && offset - LastEnd < kDataWindow;
    // A hit in the window returns before this line, so LastEnd stays at the end of the read that
    // filled it. The allowed gap makes up for that: after 100 bytes at 0 fill the window, a read
    // at 131072 lies 130972 past LastEnd and still counts as forward.
    LastEnd = offset + count;
    // Above 32768 bytes a window would hold three such reads at most, so they go straight to the
    // file.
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
    // Checked before size - offset is taken, which would wrap otherwise. It also ensures that fill
    // is at least count, so the copy at the end stays within the bytes just read.
    if (offset > size || count > size - offset) {
        return false;
    }
    const uint64_t left = size - offset;
    const uint32_t fill = left < kDataWindow ? static_cast<uint32_t>(left) : kDataWindow;
    // The old block is given up before the buffer is overwritten; after a failed read no later
    // call can take bytes from a half-filled window.
    DataFilled = 0;
    if (!Bytes.ReadAt(offset, Data.get(), fill)) {
        return false;
    }
    DataStart = offset;
    DataFilled = fill;
    std::memcpy(out, Data.get(), count);
    return true;
}

int OpenPackage(Package& package, const std::string& shown, Reading reading, Console& io) {
    return OpenedPackage(package, package.Open(), shown, reading, io);
}

int OpenedPackage(Package& package, Package::OpenResult opened, const std::string& shown,
                  Reading reading, Console& io) {
    const Header& h = package.Head();
    switch (opened) {
    case Package::OpenResult::Ok:
        break;
    case Package::OpenResult::NotPackage:
        // NotPackage has three causes, told apart in the order in which Open tests them. Size goes
        // first, because below 4 bytes no header was decoded and FormatId says nothing about the
        // file.
        if (package.Size() < 4) {
            io.Error(Format("%s is not a campaign package: it is %s bytes, too short to tell "
                            "what it is",
                            shown.c_str(), GroupDigits(package.Size()).c_str()));
        } else if (h.FormatId != kFormatId) {
            io.Error(Format("%s is not a campaign package: it starts with 0x%08X, not the format "
                            "identifier 0x%08X",
                            shown.c_str(), h.FormatId, kFormatId));
        } else {
            io.Error(Format("%s is not a campaign package: its magic is 0x%08X, not 0x%08X",
                            shown.c_str(), h.Magic, kMagic));
        }
        return kStatusUnreadable;
    case Package::OpenResult::TooShort:
        io.Error(Format("%s is not a package: it is %s bytes, shorter than a package header (%u)",
                        shown.c_str(), GroupDigits(package.Size()).c_str(), kHeaderSize));
        return kStatusUnreadable;
    case Package::OpenResult::ReadFailed:
        io.Error(shown + " cannot be read");
        return kStatusUnreadable;
    }
    // A command that wants the header alone still gets a package whose file table runs past the
    // end.
    if (reading == Reading::Header) {
        return kStatusOk;
    }
    const TablePlace table = package.FileTable();
    // A table may end exactly at the file's last byte. An empty one has to fit as well: its End is
    // its Offset, which must not exceed the size.
    if (!package.Fits(table)) {
        io.Error(Format("%s cannot be read: its file table (%s entries at %llu) ends past the end "
                        "of the file (%s bytes)",
                        shown.c_str(), GroupDigits(table.Count).c_str(),
                        static_cast<ull>(table.Offset), GroupDigits(package.Size()).c_str()));
        return kStatusUnreadable;
    }
    return kStatusOk;
}

bool ReadEntry(Package& package, uint32_t index, const std::string& shown, FileEntry* entry,
               Console& io) {
    // Once the table is known to fit, an index below its count fails only when the bytes cannot be
    // read.
    if (package.ReadFile(index, entry)) {
        return true;
    }
    io.Error(Format("%s cannot be read at file-table entry %u", shown.c_str(), index));
    return false;
}

} // namespace qdx
