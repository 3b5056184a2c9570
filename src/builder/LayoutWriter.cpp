// The layout writer: lays the staged chunks out as the package's data area,
// then writes the header, the tables and the header blob, and appends the
// data area to the package.
#include "builder/PackageBuilder.h"

#include "frontend/ConsolePrint.h"
#include "platform/Platform.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr uint32_t kCopyBlockSize = 500000;
// The largest package whose length and offsets fit the format's 32-bit
// fields: the last multiple of 2048 below 2^32.
constexpr uint64_t kMaxPackageLength = 4294965248u;
constexpr int64_t kMaxFileLength = int64_t{1} << 31;

uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// The length of a catalogued file as far as the package is concerned.
int64_t MeasuredLength(const FileNode* node) {
    int64_t len = node->SourceLen > node->Len ? node->SourceLen : node->Len;
    return len > 0 ? len : 0;
}

} // namespace

void PackageBuilder::CheckPackageLimits() {
    uint64_t files = 0, chunks = 0, blob = 0, data = 0;
    for (const FileNode* node = FileList; node != nullptr; node = node->Next) {
        int64_t len = MeasuredLength(node);
        if (len >= kMaxFileLength) {
            ConsolePrint(1, OLVEX_HERE, "%s is too large for a campaign package.", node->Path);
            Io.Fail(kStatusTooLarge);
        }
        uint64_t full = static_cast<uint64_t>(len) / ChunkSize;
        uint64_t rest = static_cast<uint64_t>(len) % ChunkSize;
        ++files;
        chunks += full + (rest > 0 ? 1 : 0);
        data += full * AlignUp(ChunkSize, Alignment) + AlignUp(rest, Alignment);
        if (node->Header != nullptr && node->HeaderLen > 0) {
            blob += static_cast<uint64_t>(node->HeaderLen);
        }
    }
    uint64_t base = AlignUp(kHeaderSize + kFileInfoSize * files + kChunkInfoSize * chunks +
                                kPacketInfoSize * chunks + blob,
                            Alignment);
    if (base + data > kMaxPackageLength) {
        ConsolePrint(1, OLVEX_HERE, "%s is too large for a campaign package.", Io.PackagePath);
        Io.Fail(kStatusTooLarge);
    }
}

namespace {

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

void PackageBuilder::WriteLayout() {
    ConsolePrint(1, OLVEX_HERE, " ");
    ConsolePrint(1, OLVEX_HERE, "Writing campaign file '%s'...", Io.PackagePath);

    Io.LayoutFile = plat::OpenStream(kLayoutFileName, "wb");
    if (Io.LayoutFile == nullptr) {
        Io.FailNullPointer("ERROR - creating temp file", OLVEX_HERE);
    }

    // Placeholder header; the complete one overwrites it once the tables are known.
    Header = PackageHeader{};
    Header.FormatId = kFormatId;
    Header.Magic = kPackageMagic;
    Header.Version = VersionNumber;
    uint8_t headerBytes[kHeaderSize];
    EncodePackageHeader(Header, headerBytes);
    Io.WriteExact(Io.PackageFile, headerBytes, kHeaderSize, Io.PackagePath);

    // Data-area pass: the first unfinished file keeps its turn until all of
    // its chunks are written, so files appear in catalog order and each
    // file's chunks in file order, every packet on a multiple of Alignment.
    {
        // Files finish in catalog order, so the search for the first unfinished
        // one resumes where the last search ended instead of at the head.
        FileNode* node = FileList;
        for (;;) {
            while (node != nullptr && node->Passes != 0) {
                node = node->Next;
            }
            if (node == nullptr) {
                break;
            }
            if (node->CurChunk == nullptr) {
                node->CurChunk = node->Chunks;
                if (node->CurChunk == nullptr) {
                    node->Passes = 1;
                    continue;
                }
            }
            FileChunk* chunk = node->CurChunk;
            uint32_t len = chunk->TempEnd - chunk->TempStart;
            FilePacket* packet = new (std::nothrow) FilePacket{};
            if (packet == nullptr) {
                Io.FailNullPointer("ERROR - new file packet.", OLVEX_HERE);
            }
            FilePacket** tail = &chunk->Packets;
            while (*tail != nullptr) {
                tail = &(*tail)->Next;
            }
            *tail = packet;

            std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[len]);
            if (!buffer) {
                Io.FailNullPointer("ERROR - file chunk buffer.", OLVEX_HERE);
            }
            if (!plat::SeekStream(Io.StagingFile, chunk->TempStart)) {
                ConsolePrint(1, OLVEX_HERE, "Error reading %s.", kStagingFileName);
                Io.Fail(kStatusReadError);
            }
            Io.ReadExact(Io.StagingFile, buffer.get(), len, kStagingFileName);

            uint64_t start = Io.PositionOf(Io.LayoutFile, kLayoutFileName);
            Io.WriteExact(Io.LayoutFile, buffer.get(), len, kLayoutFileName);
            uint64_t end = start + len;
            Io.WriteFill(Io.LayoutFile, AlignUp(end, Alignment) - end, kLayoutFileName);
            packet->PosStart = static_cast<uint32_t>(start);
            packet->PosEnd = static_cast<uint32_t>(end);
            if (LogVerbosity > 2) {
                ConsolePrint(1, OLVEX_HERE, "# Outputting File Chunk '%s' - Len: %d, %d - %d",
                             node->Path, static_cast<int>(len), static_cast<int>(packet->PosStart),
                             static_cast<int>(packet->PosEnd));
            }

            node->CurChunk = chunk->Next;
            if (node->CurChunk == nullptr) {
                node->Passes = 1;
            }
        }
    }

    uint32_t files = 0, chunks = 0, packets = 0;
    for (FileNode* node = FileList; node != nullptr; node = node->Next) {
        ++files;
        for (FileChunk* chunk = node->Chunks; chunk != nullptr; chunk = chunk->Next) {
            ++chunks;
            for (FilePacket* packet = chunk->Packets; packet != nullptr; packet = packet->Next) {
                ++packets;
            }
        }
    }
    Header.FileInfoCount = files;
    Header.ChunkInfoCount = chunks;
    Header.PacketInfoCount = packets;

    Io.HeaderCopyFile = plat::OpenStream(kHeaderCopyFileName, "wb");
    if (Io.HeaderCopyFile == nullptr) {
        Io.FailNullPointer("ERROR - creating header info file", OLVEX_HERE);
    }
    uint32_t blobSize = 0;

    std::unique_ptr<FileInfo[]> fileTable(files > 0 ? new (std::nothrow) FileInfo[files]()
                                                    : nullptr);
    std::unique_ptr<ChunkInfo[]> chunkTable(chunks > 0 ? new (std::nothrow) ChunkInfo[chunks]()
                                                       : nullptr);
    std::unique_ptr<PacketInfo[]> packetTable(packets > 0 ? new (std::nothrow) PacketInfo[packets]()
                                                          : nullptr);
    if (files > 0 && !fileTable) {
        Io.FailBadResult("ERROR - Failed to allocate file info", OLVEX_HERE);
    }
    if (chunks > 0 && !chunkTable) {
        Io.FailBadResult("ERROR - Failed to allocate file chunk", OLVEX_HERE);
    }
    if (packets > 0 && !packetTable) {
        Io.FailBadResult("ERROR - Failed to allocate file packet", OLVEX_HERE);
    }

    uint32_t i = 0, k = 0, j = 0;
    for (FileNode* node = FileList; node != nullptr; node = node->Next, ++i) {
        FileInfo& info = fileTable[i];
        std::memset(info.Name, 0, sizeof info.Name);
        std::memcpy(info.Name, node->Name, strnlen(node->Name, kFileInfoNameSize - 1));
        info.HashId = node->HashId;
        info.Len = static_cast<uint32_t>(node->Len);
        info.ChkIdx = k;
        info.ChkCnt = 0;
        if (node->Header != nullptr) {
            info.HeaderOffset = blobSize;
            info.HeaderLen = static_cast<uint32_t>(node->HeaderLen);
            Io.WriteExact(Io.HeaderCopyFile, node->Header, info.HeaderLen, kHeaderCopyFileName);
            blobSize += info.HeaderLen;
        }
        for (FileChunk* chunk = node->Chunks; chunk != nullptr; chunk = chunk->Next, ++k) {
            ++info.ChkCnt;
            ChunkInfo& entry = chunkTable[k];
            entry.Flag = chunk->Flag;
            entry.FileStart = chunk->FileStart;
            entry.FileEnd = chunk->FileEnd;
            entry.PktIdx = j;
            entry.PktCnt = 0;
            for (FilePacket* packet = chunk->Packets; packet != nullptr;
                 packet = packet->Next, ++j) {
                ++entry.PktCnt;
                packetTable[j].PosStart = packet->PosStart;
                packetTable[j].PosEnd = packet->PosEnd;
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

    if (std::fflush(Io.LayoutFile) != 0) {
        Io.FailWrite(kLayoutFileName);
    }
    uint64_t layoutLength = Io.PositionOf(Io.LayoutFile, kLayoutFileName);
    Io.CloseWritten(Io.LayoutFile, kLayoutFileName);

    const uint32_t tablesEnd = kHeaderSize + kFileInfoSize * files + kChunkInfoSize * chunks +
                               kPacketInfoSize * packets + blobSize;
    const uint32_t dataBase = static_cast<uint32_t>(AlignUp(tablesEnd, Alignment));

    // The tables follow the header without gaps. There are no region, trigger
    // or branch entries; the branch table would have started right here.
    uint32_t position = kHeaderSize;
    Header.BranchOffset = position;
    Header.FileInfoOffset = position;
    WriteTable<kFileInfoSize>(Io, fileTable.get(), files, EncodeFileInfo);
    position += kFileInfoSize * files;
    Header.ChunkInfoOffset = position;
    WriteTable<kChunkInfoSize>(Io, chunkTable.get(), chunks, EncodeChunkInfo);
    position += kChunkInfoSize * chunks;
    // The package stores absolute offsets; the packet records keep the
    // layout file's own.
    Header.PacketInfoOffset = position;
    for (uint32_t n = 0; n < packets; ++n) {
        packetTable[n].PosStart += dataBase;
        packetTable[n].PosEnd += dataBase;
    }
    WriteTable<kPacketInfoSize>(Io, packetTable.get(), packets, EncodePacketInfo);
    position += kPacketInfoSize * packets;

    if (blobSize > 0) {
        Header.HeaderBlobOffset = position;
        Header.HeaderBlobSize = blobSize;
        Io.CloseWritten(Io.HeaderCopyFile, kHeaderCopyFileName);
        Io.HeaderCopyFile = plat::OpenStream(kHeaderCopyFileName, "rb");
        if (Io.HeaderCopyFile == nullptr) {
            Io.FailNullPointer("ERROR - reopening header info file", OLVEX_HERE);
        }
        std::unique_ptr<uint8_t[]> blob(new (std::nothrow) uint8_t[blobSize]);
        if (!blob) {
            Io.FailNullPointer("ERROR - header info buffer.", OLVEX_HERE);
        }
        Io.ReadExact(Io.HeaderCopyFile, blob.get(), blobSize, kHeaderCopyFileName);
        Io.WriteExact(Io.PackageFile, blob.get(), blobSize, Io.PackagePath);
        std::fclose(Io.HeaderCopyFile);
        Io.HeaderCopyFile = nullptr;
        position += blobSize;
    } else {
        Header.HeaderBlobOffset = 0;
        Header.HeaderBlobSize = 0;
        Io.CloseWritten(Io.HeaderCopyFile, kHeaderCopyFileName);
    }
    plat::RemoveFile(kHeaderCopyFileName);

    Header.CampaignCode[0] = static_cast<uint8_t>(Code[0]);
    Header.CampaignCode[1] = static_cast<uint8_t>(Code[1]);
    Header.CampaignCode[2] = 0;
    Header.CampaignCode[3] = 0;

    EncodePackageHeader(Header, headerBytes);
    if (!plat::SeekStream(Io.PackageFile, 0)) {
        Io.FailWrite(Io.PackagePath);
    }
    Io.WriteExact(Io.PackageFile, headerBytes, kHeaderSize, Io.PackagePath);
    if (!plat::SeekStreamEnd(Io.PackageFile)) {
        Io.FailWrite(Io.PackagePath);
    }
    Io.WriteFill(Io.PackageFile, dataBase - position, Io.PackagePath);

    Io.LayoutFile = plat::OpenStream(kLayoutFileName, "rb");
    if (Io.LayoutFile == nullptr) {
        Io.FailNullPointer("ERROR - opening temp file", OLVEX_HERE);
    }
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[kCopyBlockSize]);
    if (!copy) {
        Io.FailBadResult("ERROR - temp_buffer", OLVEX_HERE);
    }
    uint64_t remaining = layoutLength;
    uint64_t done = 0;
    while (remaining > 0) {
        size_t block = remaining < kCopyBlockSize ? static_cast<size_t>(remaining) : kCopyBlockSize;
        Io.ReadExact(Io.LayoutFile, copy.get(), block, kLayoutFileName);
        Io.WriteExact(Io.PackageFile, copy.get(), block, Io.PackagePath);
        if (block == kCopyBlockSize && LogVerbosity > 2) {
            ConsolePrint(1, OLVEX_HERE, "# %d bytes written of %d.", static_cast<int>(done),
                         static_cast<int>(layoutLength));
        }
        done += block;
        remaining -= block;
    }
    copy.reset();
    std::fclose(Io.LayoutFile);
    Io.LayoutFile = nullptr;

    if (std::fflush(Io.PackageFile) != 0) {
        Io.FailWrite(Io.PackagePath);
    }
    PackageLength = static_cast<uint32_t>(Io.PositionOf(Io.PackageFile, Io.PackagePath));
    ConsolePrint(1, OLVEX_HERE, "Length of campaign file '%s' = %u.", Io.PackagePath,
                 static_cast<unsigned>(PackageLength));
    Io.CloseWritten(Io.PackageFile, Io.PackagePath);
}
