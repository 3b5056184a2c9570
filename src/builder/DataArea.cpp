// The data area: every staged chunk goes into the layout file as one packet
// on a multiple of the alignment; once the tables are written the layout
// file is appended to the package.
#include "builder/LayoutWriter.h"

#include "frontend/ConsolePrint.h"
#include "platform/Platform.h"

#include <cstdio>
#include <memory>
#include <new>

namespace {

constexpr uint32_t kCopyBlockSize = 500000;

} // namespace

void OpenDataArea(LayoutState& layout) {
    BuildIO& io = layout.Io;
    io.LayoutFile = plat::OpenStream(kLayoutFileName, "wb");
    if (io.LayoutFile == nullptr) {
        io.FailNullPointer("ERROR - creating temp file", OLVEX_HERE);
    }
}

void WriteDataArea(LayoutState& layout) {
    BuildIO& io = layout.Io;
    // The first unfinished file keeps its turn until all of its chunks are
    // written, so files appear in catalog order and each file's chunks in
    // file order. Files finish in catalog order, so the search for the first
    // unfinished one resumes where the last search ended instead of at the
    // head.
    FileNode* node = layout.Catalog;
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
            io.FailNullPointer("ERROR - new file packet.", OLVEX_HERE);
        }
        FilePacket** tail = &chunk->Packets;
        while (*tail != nullptr) {
            tail = &(*tail)->Next;
        }
        *tail = packet;

        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[len]);
        if (!buffer) {
            io.FailNullPointer("ERROR - file chunk buffer.", OLVEX_HERE);
        }
        if (!plat::SeekStream(io.StagingFile, chunk->TempStart)) {
            ConsolePrint(1, OLVEX_HERE, "Error reading %s.", kStagingFileName);
            io.Fail(kStatusReadError);
        }
        io.ReadExact(io.StagingFile, buffer.get(), len, kStagingFileName);

        uint64_t start = io.PositionOf(io.LayoutFile, kLayoutFileName);
        io.WriteExact(io.LayoutFile, buffer.get(), len, kLayoutFileName);
        uint64_t end = start + len;
        io.WriteFill(io.LayoutFile, AlignUp(end, layout.Alignment) - end, kLayoutFileName);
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

void CloseDataArea(LayoutState& layout) {
    BuildIO& io = layout.Io;
    if (std::fflush(io.LayoutFile) != 0) {
        io.FailWrite(kLayoutFileName);
    }
    layout.DataLength = io.PositionOf(io.LayoutFile, kLayoutFileName);
    io.CloseWritten(io.LayoutFile, kLayoutFileName);
}

void AppendDataArea(LayoutState& layout) {
    BuildIO& io = layout.Io;
    io.LayoutFile = plat::OpenStream(kLayoutFileName, "rb");
    if (io.LayoutFile == nullptr) {
        io.FailNullPointer("ERROR - opening temp file", OLVEX_HERE);
    }
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[kCopyBlockSize]);
    if (!copy) {
        io.FailBadResult("ERROR - temp_buffer", OLVEX_HERE);
    }
    const uint64_t length = layout.DataLength;
    uint64_t remaining = length;
    uint64_t done = 0;
    while (remaining > 0) {
        size_t block = remaining < kCopyBlockSize ? static_cast<size_t>(remaining) : kCopyBlockSize;
        io.ReadExact(io.LayoutFile, copy.get(), block, kLayoutFileName);
        io.WriteExact(io.PackageFile, copy.get(), block, io.PackagePath);
        if (block == kCopyBlockSize && LogVerbosity > 2) {
            ConsolePrint(1, OLVEX_HERE, "# %d bytes written of %d.", static_cast<int>(done),
                         static_cast<int>(length));
        }
        done += block;
        remaining -= block;
    }
    copy.reset();
    std::fclose(io.LayoutFile);
    io.LayoutFile = nullptr;
}
