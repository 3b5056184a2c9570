// The package's three tables: one FileInfo per file, one ChunkInfo per chunk
// and one PacketInfo per packet, back to back after the header. Each table is
// encoded from the catalog as it is written, a block of records at a time,
// so that its size in memory does not grow with the catalog.
#include "builder/LayoutWriter.h"

#include "console/ConsolePrint.h"

#include <cstring>
#include <new>

namespace {

// The bytes of a table's encode block; a whole number of records of each
// table fits.
constexpr size_t kTableBlockBytes = size_t{64} << 10;

// A block for count records of the given size, uninitialised; null when
// count is 0.
std::unique_ptr<uint8_t[]> NewBlock(uint64_t count, uint32_t recordSize) {
    const size_t records = kTableBlockBytes / recordSize;
    return std::unique_ptr<uint8_t[]>(count > 0 ? new (std::nothrow) uint8_t[records * recordSize]
                                                : nullptr);
}

// Gathers encoded records in a block and writes the block to the package
// each time it is full.
class TableWriter {
  public:
    TableWriter(BuildIO& io, uint8_t* block, uint32_t recordSize)
        : Io(io), Block(block), RecordSize(recordSize),
          Capacity(kTableBlockBytes / recordSize * recordSize) {}

    // Room for the next record.
    uint8_t* Next() {
        if (Used + RecordSize > Capacity) {
            Flush();
        }
        uint8_t* at = Block + Used;
        Used += RecordSize;
        return at;
    }

    void Flush() {
        Io.WriteExact(Io.PackageFile, Block, Used, Io.PackagePath);
        Used = 0;
    }

  private:
    BuildIO& Io;
    uint8_t* const Block;
    const uint32_t RecordSize;
    const size_t Capacity;
    size_t Used = 0;
};

// How far ahead of a walk the records' names are asked for: enough to cover
// a cache miss with the work on the records between.
constexpr int kNamesAhead = 8;

// Walks the catalog in table order and hands over every record as the
// package stores it, with its index: for each file its chunks, for each chunk
// its packets (before the chunk), then the file. Packets keep their
// layout-file offsets.
template <typename OnFile, typename OnChunk, typename OnPacket>
void WalkTables(const FileNode* catalog, OnFile onFile, OnChunk onChunk, OnPacket onPacket) {
    uint32_t blobSize = 0;
    uint32_t i = 0, k = 0, j = 0;
    RecordAhead ahead(catalog, kNamesAhead);
    for (const FileNode* node = catalog; node != nullptr; node = node->Next, ++i) {
        if (const FileNode* next = ahead.Next()) {
            PrefetchTexts(*next);
        }
        FileInfo info{};
        std::memcpy(info.Name, node->Name, strnlen(node->Name, kFileInfoNameSize - 1));
        info.HashId = node->HashId;
        info.Len = static_cast<uint32_t>(node->Len);
        info.ChkIdx = k;
        info.ChkCnt = 0;
        if (node->Header != nullptr) {
            info.HeaderOffset = blobSize;
            info.HeaderLen = static_cast<uint32_t>(node->HeaderLen);
            blobSize += info.HeaderLen;
        }
        for (const FileChunk* chunk = node->Chunks; chunk != nullptr; chunk = chunk->Next, ++k) {
            ++info.ChkCnt;
            ChunkInfo entry{};
            entry.Flag = chunk->Flag;
            entry.FileStart = chunk->FileStart;
            entry.FileEnd = chunk->FileEnd;
            entry.PktIdx = j;
            entry.PktCnt = 0;
            for (const FilePacket* packet = chunk->Packets; packet != nullptr;
                 packet = packet->Next, ++j) {
                ++entry.PktCnt;
                onPacket(j, PacketInfo{packet->PosStart, packet->PosEnd});
            }
            onChunk(k, entry);
        }
        onFile(i, info);
    }
}

// The records' trace lines.
void TraceTables(const FileNode* catalog) {
    WalkTables(
        catalog,
        [](uint32_t i, const FileInfo& info) {
            ConsolePrint(
                1, OLVEX_HERE, "#     FileNode %d - HashId: %X, Len: %d, ChkIdx: %d, ChkCnt: %d",
                static_cast<int>(i), static_cast<unsigned>(info.HashId), static_cast<int>(info.Len),
                static_cast<int>(info.ChkIdx), static_cast<int>(info.ChkCnt));
        },
        [](uint32_t k, const ChunkInfo& entry) {
            ConsolePrint(1, OLVEX_HERE,
                         "#     FileChunk %d - Flag: %d, FileStart: %d, FileEnd: %d, "
                         "PktIdx: %d, PktCnt: %d",
                         static_cast<int>(k), static_cast<int>(entry.Flag),
                         static_cast<int>(entry.FileStart), static_cast<int>(entry.FileEnd),
                         static_cast<int>(entry.PktIdx), static_cast<int>(entry.PktCnt));
        },
        [](uint32_t j, const PacketInfo& packet) {
            ConsolePrint(1, OLVEX_HERE, "#     FilePacket %d - PosStart: %d, PosEnd: %d",
                         static_cast<int>(j), static_cast<int>(packet.PosStart),
                         static_cast<int>(packet.PosEnd));
        });
}

} // namespace

void BuildTables(LayoutState& layout) {
    const LayoutPlan& plan = layout.Plan;
    layout.FileBlock = NewBlock(plan.Files, kFileInfoSize);
    layout.ChunkBlock = NewBlock(plan.Chunks, kChunkInfoSize);
    layout.PacketBlock = NewBlock(plan.Packets, kPacketInfoSize);
    if (plan.Files > 0 && !layout.FileBlock) {
        layout.Io.FailBadResult("ERROR - Failed to allocate file info", OLVEX_HERE);
    }
    if (plan.Chunks > 0 && !layout.ChunkBlock) {
        layout.Io.FailBadResult("ERROR - Failed to allocate file chunk", OLVEX_HERE);
    }
    if (plan.Packets > 0 && !layout.PacketBlock) {
        layout.Io.FailBadResult("ERROR - Failed to allocate file packet", OLVEX_HERE);
    }
    if (LogVerbosity > 2) {
        TraceTables(layout.Catalog);
    }
}

void WriteTables(LayoutState& layout) {
    BuildIO& io = layout.Io;
    PackageHeader& header = layout.Header;
    const LayoutPlan& plan = layout.Plan;
    const uint32_t files = static_cast<uint32_t>(plan.Files);
    const uint32_t chunks = static_cast<uint32_t>(plan.Chunks);
    const uint32_t packets = static_cast<uint32_t>(plan.Packets);
    header.FileInfoCount = files;
    header.ChunkInfoCount = chunks;
    header.PacketInfoCount = packets;
    auto none = [](uint32_t, const auto&) {};

    // The tables follow the header without gaps. There are no region, trigger
    // or branch entries; the branch table would have started right here.
    uint32_t position = kHeaderSize;
    header.BranchOffset = position;
    header.FileInfoOffset = position;
    TableWriter fileTable(io, layout.FileBlock.get(), kFileInfoSize);
    WalkTables(
        layout.Catalog,
        [&](uint32_t, const FileInfo& info) { EncodeFileInfo(info, fileTable.Next()); }, none,
        none);
    fileTable.Flush();
    position += kFileInfoSize * files;
    header.ChunkInfoOffset = position;
    TableWriter chunkTable(io, layout.ChunkBlock.get(), kChunkInfoSize);
    WalkTables(
        layout.Catalog, none,
        [&](uint32_t, const ChunkInfo& entry) { EncodeChunkInfo(entry, chunkTable.Next()); }, none);
    chunkTable.Flush();
    position += kChunkInfoSize * chunks;
    // The package stores absolute offsets; the packet records keep the
    // layout file's own.
    header.PacketInfoOffset = position;
    const uint32_t dataBase = static_cast<uint32_t>(plan.DataBase);
    TableWriter packetTable(io, layout.PacketBlock.get(), kPacketInfoSize);
    WalkTables(layout.Catalog, none, none, [&](uint32_t, const PacketInfo& packet) {
        EncodePacketInfo(PacketInfo{packet.PosStart + dataBase, packet.PosEnd + dataBase},
                         packetTable.Next());
    });
    packetTable.Flush();
    layout.FileBlock.reset();
    layout.ChunkBlock.reset();
    layout.PacketBlock.reset();
}
