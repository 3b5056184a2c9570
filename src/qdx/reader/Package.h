// The package reader: the header, and the entries of the three tables read
// one at a time through small windows, so that memory does not grow with the
// package. Every table is located by the header's own offset and count, and
// an entry is read only when it lies inside the file.
//
// Then the one step that every command takes first: the package file opened,
// then its header read and, for the commands that walk the file table, the
// table found inside the file. Each failure prints one line on the console's
// error stream and gives kStatusUnreadable.
#pragma once

#include "qdx/common/Console.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/reader/ByteSource.h"
#include "qdx/reader/QdxFormat.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qdx {

// Where a table stands in the file according to the header.
struct TablePlace {
    uint64_t Offset;
    uint32_t Count;
    uint32_t EntrySize;
    uint64_t End() const { return Offset + uint64_t{Count} * EntrySize; }
};

class Package {
  public:
    explicit Package(ByteSource& source)
        : Bytes(source), Files(source), Chunks(source), Packets(source) {}
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    enum class OpenResult {
        Ok,
        NotPackage, // the format identifier or the magic is not a package's
        TooShort,   // they are, but the file is shorter than a header
        ReadFailed,
    };
    // Reads the header. A file is taken for a package when its first word is
    // the format identifier and its third the magic, as far as it has them.
    OpenResult Open();

    ByteSource& Source() { return Bytes; }
    uint64_t Size() const { return Bytes.Size(); }
    const Header& Head() const { return Fields; }
    // The layout that the counts call for.
    const Layout& Expected() const { return Planned; }

    TablePlace FileTable() const;
    TablePlace ChunkTable() const;
    TablePlace PacketTable() const;
    // A table fits when all of its entries lie inside the file.
    bool Fits(const TablePlace& table) const { return table.End() <= Size(); }

    // One entry; false when the index is past the table's count, the entry
    // lies outside the file, or the read fails.
    bool ReadFile(uint32_t index, FileEntry* out) { return ReadFileWith(Files, index, out); }
    bool ReadFileWith(ReadWindow& window, uint32_t index, FileEntry* out);
    bool ReadChunk(uint32_t index, ChunkEntry* out);
    bool ReadPacket(uint32_t index, PacketEntry* out);

    // Bytes of the file, as Source().ReadAt reads them. Small reads that go
    // forward are served from a window read ahead in one block, so that
    // reading many small files in their order makes one read for many.
    bool ReadData(uint64_t offset, void* out, uint32_t count);

  private:
    static constexpr uint32_t kDataWindow = 131072;

    ByteSource& Bytes;
    Header Fields{};
    Layout Planned{};
    ReadWindow Files;
    ReadWindow Chunks;
    ReadWindow Packets;
    std::unique_ptr<uint8_t[]> Data; // the data window, once a small read needs it
    uint64_t DataStart = 0;
    uint32_t DataFilled = 0;
    uint64_t LastEnd = 0; // one past the last byte that a read asked for
};

enum class Reading {
    Header,             // the header alone
    HeaderAndFileTable, // the header, and a file table that lies inside the file
};

// Reads what is asked from a package whose source is open; shown names the
// package in the lines. kStatusOk when it was read.
int OpenPackage(Package& package, const std::string& shown, Reading reading, Console& io);
// The same for a package whose header the caller has read already, with
// what Package::Open gave.
int OpenedPackage(Package& package, Package::OpenResult opened, const std::string& shown,
                  Reading reading, Console& io);

// A file-table entry read for a command that walks the table; false, with
// the line that tells it, when it cannot be read.
bool ReadEntry(Package& package, uint32_t index, const std::string& shown, FileEntry* entry,
               Console& io);

// Opens the package file and runs the command on its bytes.
template <typename Command>
int WithPackageFile(const std::string& path, Console& io, Command command) {
    FileSource file;
    std::string why;
    if (!file.Open(path.c_str(), &why)) {
        io.Error(path + " cannot be opened: " + why);
        return kStatusUnreadable;
    }
    return command(static_cast<ByteSource&>(file));
}

} // namespace qdx
