// The package's three tables: one FileInfo per file, one ChunkInfo per chunk
// and one PacketInfo per packet, back to back after the header.
#include "builder/LayoutWriter.h"

#include "frontend/ConsolePrint.h"

#include <cstring>
#include <new>

namespace {

// A zero-filled table of count records; null when count is 0.
template <typename Record> std::unique_ptr<Record[]> NewTable(uint64_t count) {
    return std::unique_ptr<Record[]>(
        count > 0 ? new (std::nothrow) Record[static_cast<size_t>(count)]() : nullptr);
}

// Writes a table to the package, each record encoded field by field.
template <uint32_t Size, typename Record>
void WriteTable(BuildIO& io, const Record* table, uint32_t count,
                void (*encode)(const Record&, uint8_t*)) {
    for (uint32_t n = 0; n < count; ++n) {
        uint8_t bytes[Size];
        encode(table[n], bytes);
        io.WriteExact(io.PackageFile, bytes, Size, io.PackagePath);
    }
}

} // namespace

void BuildTables(LayoutState& layout) {
    const LayoutPlan& plan = layout.Plan;
    layout.FileTable = NewTable<FileInfo>(plan.Files);
    layout.ChunkTable = NewTable<ChunkInfo>(plan.Chunks);
    layout.PacketTable = NewTable<PacketInfo>(plan.Packets);
    if (plan.Files > 0 && !layout.FileTable) {
        layout.Io.FailBadResult("ERROR - Failed to allocate file info", OLVEX_HERE);
    }
    if (plan.Chunks > 0 && !layout.ChunkTable) {
        layout.Io.FailBadResult("ERROR - Failed to allocate file chunk", OLVEX_HERE);
    }
    if (plan.Packets > 0 && !layout.PacketTable) {
        layout.Io.FailBadResult("ERROR - Failed to allocate file packet", OLVEX_HERE);
    }

    uint32_t blobSize = 0;
    uint32_t i = 0, k = 0, j = 0;
    for (const FileNode* node = layout.Catalog; node != nullptr; node = node->Next, ++i) {
        FileInfo& info = layout.FileTable[i];
        std::memset(info.Name, 0, sizeof info.Name);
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
            ChunkInfo& entry = layout.ChunkTable[k];
            entry.Flag = chunk->Flag;
            entry.FileStart = chunk->FileStart;
            entry.FileEnd = chunk->FileEnd;
            entry.PktIdx = j;
            entry.PktCnt = 0;
            for (const FilePacket* packet = chunk->Packets; packet != nullptr;
                 packet = packet->Next, ++j) {
                ++entry.PktCnt;
                layout.PacketTable[j].PosStart = packet->PosStart;
                layout.PacketTable[j].PosEnd = packet->PosEnd;
                if (LogVerbosity > 2) {
                    ConsolePrint(1, OLVEX_HERE, "#     FilePacket %d - PosStart: %d, PosEnd: %d",
                                 static_cast<int>(j), static_cast<int>(packet->PosStart),
                                 static_cast<int>(packet->PosEnd));
                }
            }
            if (LogVerbosity > 2) {
                ConsolePrint(1, OLVEX_HERE,
                             "#     FileChunk %d - Flag: %d, FileStart: %d, FileEnd: %d, "
                             "PktIdx: %d, PktCnt: %d",
                             static_cast<int>(k), static_cast<int>(entry.Flag),
                             static_cast<int>(entry.FileStart), static_cast<int>(entry.FileEnd),
                             static_cast<int>(entry.PktIdx), static_cast<int>(entry.PktCnt));
            }
        }
        if (LogVerbosity > 2) {
            ConsolePrint(
                1, OLVEX_HERE, "#     FileNode %d - HashId: %X, Len: %d, ChkIdx: %d, ChkCnt: %d",
                static_cast<int>(i), static_cast<unsigned>(info.HashId), static_cast<int>(info.Len),
                static_cast<int>(info.ChkIdx), static_cast<int>(info.ChkCnt));
        }
    }
}

void WriteTables(LayoutState& layout) {
    PackageHeader& header = layout.Header;
    const LayoutPlan& plan = layout.Plan;
    const uint32_t files = static_cast<uint32_t>(plan.Files);
    const uint32_t chunks = static_cast<uint32_t>(plan.Chunks);
    const uint32_t packets = static_cast<uint32_t>(plan.Packets);
    header.FileInfoCount = files;
    header.ChunkInfoCount = chunks;
    header.PacketInfoCount = packets;

    // The tables follow the header without gaps. There are no region, trigger
    // or branch entries; the branch table would have started right here.
    uint32_t position = kHeaderSize;
    header.BranchOffset = position;
    header.FileInfoOffset = position;
    WriteTable<kFileInfoSize>(layout.Io, layout.FileTable.get(), files, EncodeFileInfo);
    position += kFileInfoSize * files;
    header.ChunkInfoOffset = position;
    WriteTable<kChunkInfoSize>(layout.Io, layout.ChunkTable.get(), chunks, EncodeChunkInfo);
    position += kChunkInfoSize * chunks;
    // The package stores absolute offsets; the packet records keep the
    // layout file's own.
    header.PacketInfoOffset = position;
    const uint32_t dataBase = static_cast<uint32_t>(plan.DataBase);
    for (uint32_t n = 0; n < packets; ++n) {
        layout.PacketTable[n].PosStart += dataBase;
        layout.PacketTable[n].PosEnd += dataBase;
    }
    WriteTable<kPacketInfoSize>(layout.Io, layout.PacketTable.get(), packets, EncodePacketInfo);
}
