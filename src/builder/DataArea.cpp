// The data area: every staged chunk goes into the layout file as one packet
// on a multiple of the alignment; once the tables are written the layout
// file is appended to the package. Each temporary file is cut to nothing as
// soon as its bytes have moved on; its name stays until the build ends.
#include "builder/LayoutWriter.h"

#include "builder/StreamCopy.h"
#include "console/ConsolePrint.h"
#include "console/ProgressLine.h"
#include "platform/BlockCopy.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "seal/PackageSeal.h"

#include <cstdio>
#include <memory>
#include <new>
#include <optional>

namespace {

// The data area's block of the format's copy, by which the trace counts.
constexpr uint64_t kTraceBlock = 500000;

// Reads the staging file through a window of kCopyBlockSize bytes. The chunks
// come in the order they were staged, so the stream is read front to back
// after one seek to its start; the window never reaches past the staged
// bytes.
class StagingReader {
  public:
    StagingReader(BuildIO& io, uint8_t* window, uint64_t stagedLength)
        : Io(io), Window(window), StagedLength(stagedLength) {}

    // The count bytes (at most kCopyBlockSize) at offset of the staging file.
    const uint8_t* Get(uint64_t offset, size_t count) {
        if (offset < WindowStart || offset + count > WindowEnd) {
            Fill(offset, count);
        }
        return Window + (offset - WindowStart);
    }

  private:
    void Fill(uint64_t offset, size_t count) {
        uint64_t size = StagedLength > offset ? StagedLength - offset : 0;
        size = size < kCopyBlockSize ? size : kCopyBlockSize;
        size = size > count ? size : count;
        if (offset != StreamPosition && !plat::SeekStream(Io.StagingFile, offset)) {
            ConsolePrint(1, OLVEX_HERE, "Error reading %s.", kStagingFileName);
            Io.Fail(kStatusReadError);
        }
        Io.ReadExact(Io.StagingFile, Window, static_cast<size_t>(size), kStagingFileName);
        WindowStart = offset;
        WindowEnd = offset + size;
        StreamPosition = WindowEnd;
    }

    BuildIO& Io;
    uint8_t* const Window;
    const uint64_t StagedLength;
    uint64_t WindowStart = 0;
    uint64_t WindowEnd = 0;
    // Unknown at first: the stream stands where staging left it.
    uint64_t StreamPosition = UINT64_MAX;
};

// The staging file's length: the end of the last staged chunk.
uint64_t StagedLength(const FileNode* catalog) {
    uint64_t length = 0;
    for (const FileNode* node = catalog; node != nullptr; node = node->Next) {
        for (const FileChunk* chunk = node->Chunks; chunk != nullptr; chunk = chunk->Next) {
            length = chunk->TempEnd > length ? chunk->TempEnd : length;
        }
    }
    return length;
}

// Cuts a temporary file whose bytes have all moved on; one that cannot be cut
// stays whole until it is deleted.
void EmptyFileNamed(const char* name) {
    const int fd = plat::OpenDescriptor(name, plat::Access::Write, true);
    if (fd >= 0) {
        plat::CloseDescriptor(fd);
    }
}

// What the data-area pass reads and writes through, made at its first chunk.
struct DataAreaCopy {
    DataAreaCopy(BuildIO& io, std::unique_ptr<uint8_t[]> blocks, uint64_t stagedLength)
        : Blocks(std::move(blocks)), Staging(io, Blocks.get(), stagedLength),
          Layout(io, io.LayoutFile, kLayoutFileName, Blocks.get() + kCopyBlockSize,
                 kCopyBlockSize) {}

    std::unique_ptr<uint8_t[]> Blocks; // the staging window, then the layout block
    StagingReader Staging;
    BlockWriter Layout;
};

} // namespace

void OpenDataArea(LayoutState& layout) {
    BuildIO& io = layout.Io;
    io.LayoutFile = plat::OpenStream(kLayoutFileName, "wb");
    if (io.LayoutFile == nullptr) {
        io.FailNullPointer("ERROR - creating temp file", OLVEX_HERE);
    }
    io.NoteMade(BuildIO::kLayout);
    Unbuffer(io.LayoutFile);
}

void WriteDataArea(LayoutState& layout) {
    BuildIO& io = layout.Io;
    std::optional<DataAreaCopy> copy;
    const uint64_t stagedLength = StagedLength(layout.Catalog);
    // One line for the data area's two passes: the staged bytes into the
    // layout file here, and the layout file into the package when it is
    // appended (AppendDataArea).
    ProgressLine& progress = StderrProgress();
    progress.Begin("Laying out", stagedLength + layout.Plan.DataLength);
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
        FilePacket* packet = layout.Records.New<FilePacket>();
        if (packet == nullptr) {
            io.FailNullPointer("ERROR - new file packet.", OLVEX_HERE);
        }
        FilePacket** tail = &chunk->Packets;
        while (*tail != nullptr) {
            tail = &(*tail)->Next;
        }
        *tail = packet;

        if (!copy) {
            std::unique_ptr<uint8_t[]> blocks(new (std::nothrow) uint8_t[2 * kCopyBlockSize]);
            if (!blocks) {
                io.FailNullPointer("ERROR - file chunk buffer.", OLVEX_HERE);
            }
            copy.emplace(io, std::move(blocks), stagedLength);
        }
        // Shared blocks would save the copy only to cost more: the staged bytes
        // that are not shared with their source files have not reached the
        // disk yet, and sharing them writes them there first.
        BlockWriter& out = copy->Layout;
        const uint64_t start = out.Position();
        for (uint64_t done = 0; done < len;) {
            const uint64_t rest = len - done;
            const size_t now = rest < kCopyBlockSize ? static_cast<size_t>(rest) : kCopyBlockSize;
            out.Put(copy->Staging.Get(chunk->TempStart + done, now), now);
            progress.Advance(now);
            done += now;
        }
        const uint64_t end = start + len;
        out.PutFill(static_cast<size_t>(AlignUp(end, layout.Alignment) - end));
        packet->PosStart = static_cast<uint32_t>(start);
        packet->PosEnd = static_cast<uint32_t>(end);
        if (LogVerbosity > 2) {
            ConsolePrint(1, OLVEX_HERE, "# Outputting File Chunk '%s' - Len: %d, %d - %d",
                         plat::ShownName(node->Path).Text(), static_cast<int>(len),
                         static_cast<int>(packet->PosStart), static_cast<int>(packet->PosEnd));
        }

        node->CurChunk = chunk->Next;
        if (node->CurChunk == nullptr) {
            node->Passes = 1;
        }
    }
    if (copy) {
        copy->Layout.Flush();
    }
    // Every staged byte is in the layout file or in its stream's buffer.
    plat::TruncateDescriptor(plat::DescriptorOf(io.StagingFile), 0);
}

void CloseDataArea(LayoutState& layout) {
    BuildIO& io = layout.Io;
    if (plat::FlushStream(io.LayoutFile) != 0) {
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
    Unbuffer(io.LayoutFile);
    ProgressLine& progress = StderrProgress();
    // Copied, not shared: the layout file has just been written, and sharing
    // its blocks would first write them all to the disk, from where the
    // checksum pass would then have to read them back.
    const uint64_t length = layout.DataLength;
    for (uint64_t done = 0; done < length;) {
        const uint64_t rest = length - done;
        const size_t block = rest < kCopyBlockSize ? static_cast<size_t>(rest) : kCopyBlockSize;
        io.ReadExact(io.LayoutFile, copy.get(), block, kLayoutFileName);
        io.WriteExact(io.PackageFile, copy.get(), block, io.PackagePath);
        // Blocks start at multiples of 4 from the data-area base, so their
        // words are the package's.
        layout.DataXor ^= XorOfWords(copy.get(), block);
        // The trace counts the copy in blocks of the format's size, each line
        // with the bytes copied before its block.
        for (uint64_t traced = done / kTraceBlock * kTraceBlock;
             LogVerbosity > 2 && traced + kTraceBlock <= done + block; traced += kTraceBlock) {
            ConsolePrint(1, OLVEX_HERE, "# %d bytes written of %d.", static_cast<int>(traced),
                         static_cast<int>(length));
        }
        progress.Advance(block);
        done += block;
    }
    progress.End();
    copy.reset();
    plat::CloseStream(io.LayoutFile);
    io.LayoutFile = nullptr;
    EmptyFileNamed(kLayoutFileName);
}
