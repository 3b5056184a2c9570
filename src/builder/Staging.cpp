// Staging: every catalogued file, in catalog order, is copied into the
// staging file in chunks of at most ChunkSize bytes, one FileChunk each. The
// source files are read by position, straight into the block that gathers
// the staging file's writes; large pieces are shared with the source where
// the file system can share blocks.
#include "builder/PackageBuilder.h"

#include "builder/StreamCopy.h"
#include "console/ConsolePrint.h"
#include "console/ProgressLine.h"
#include "platform/BlockCopy.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/FoundFiles.h"

#include <cstdio>
#include <memory>
#include <new>

namespace {

// Stages len bytes from offset start of the source file open as source;
// false when the source yields fewer bytes or cannot be read.
bool Stage(BlockWriter& staging, plat::ShareState& shares, int source, uint32_t start, uint32_t len,
           ProgressLine& progress) {
    uint64_t done = staging.Share(shares, source, start, len);
    progress.Advance(done);
    while (done < len) {
        size_t now = static_cast<size_t>(len - done);
        uint8_t* room = staging.Room(&now);
        if (plat::ReadAt(source, room, now, start + done) != static_cast<int64_t>(now)) {
            return false;
        }
        staging.Commit(now);
        progress.Advance(now);
        done += now;
    }
    return true;
}

// The line of a file being staged. A name of ASCII characters only is shown
// as it is on every system (a code page that changes them is refused), so
// only other names go through the console's conversion.
void PrintAdding(const FileNode& node) {
    const char* c = node.Path;
    while (*c != '\0' && static_cast<unsigned char>(*c) < 0x80) {
        ++c;
    }
    if (*c == '\0') {
        ConsolePrintTextNumber("Adding '", node.Path, "' length: ", node.Len);
    } else {
        ConsolePrintTextNumber("Adding '", plat::ShownName(node.Path).Text(),
                               "' length: ", node.Len);
    }
}

} // namespace

void PackageBuilder::StageFiles() {
    if (FileList == nullptr) {
        return;
    }
    uint32_t offset = 0;
    const size_t loadSize = ChunkSize < kCopyBlockSize ? ChunkSize : kCopyBlockSize;
    std::unique_ptr<uint8_t[]> load(new (std::nothrow) uint8_t[loadSize]);
    if (!load) {
        Io.FailNullPointer("ERROR - Failed to allocate load buffer.", OLVEX_HERE);
    }
    Unbuffer(Io.StagingFile);
    BlockWriter staging(Io, Io.StagingFile, kStagingFileName, load.get(), loadSize);
    plat::ShareState shares;
    uint64_t total = 0;
    for (const FileNode* node = FileList; node != nullptr; node = node->Next) {
        total += node->Len > 0 ? static_cast<uint64_t>(node->Len) : 0;
    }
    ProgressLine& progress = StderrProgress();
    progress.Begin("Staging", total);
    RecordAhead ahead(FileList, 1);
    for (FileNode* node = FileList; node != nullptr; node = node->Next) {
        if (const FileNode* next = ahead.Next()) {
            PrefetchTexts(*next);
        }
        // Every catalogued file was a regular file when the scan saw it; one
        // that has since become something else (a device, say) is never
        // read, and one that has become shorter fails its read below.
        int64_t length = 0;
        bool special = false;
        const int sourceFd = plat::OpenFoundRegular(node->FoundPath, &length, &special);
        PrintAdding(*node);
        if (sourceFd < 0) {
            Io.FailNullPointer("ERROR - Failed to open file.", OLVEX_HERE);
        }
        FileChunk** tail = &node->Chunks;
        uint32_t remaining = node->Len > 0 ? static_cast<uint32_t>(node->Len) : 0;
        uint32_t start = 0;
        while (remaining > 0) {
            uint32_t len = remaining < ChunkSize ? remaining : ChunkSize;
            FileChunk* chunk = Records.New<FileChunk>();
            if (chunk == nullptr) {
                plat::CloseDescriptor(sourceFd);
                Io.FailNullPointer("ERROR - new file chunk.", OLVEX_HERE);
            }
            chunk->Flag = 0;
            chunk->TempStart = offset;
            chunk->FileStart = start;
            chunk->FileEnd = start + len;
            *tail = chunk;
            tail = &chunk->Next;
            if (!Stage(staging, shares, sourceFd, start, len, progress)) {
                plat::CloseDescriptor(sourceFd);
                ConsolePrint(1, OLVEX_HERE, "Error reading %s.",
                             plat::ShownName(node->Path).Text());
                Io.Fail(kStatusReadError);
            }
            offset += len;
            chunk->TempEnd = offset;
            if (LogVerbosity > 1) {
                ConsolePrint(1, OLVEX_HERE, "#     File Chunk %d - %d Len: %d No Compression",
                             static_cast<int>(chunk->FileStart), static_cast<int>(chunk->FileEnd),
                             static_cast<int>(len));
            }
            remaining -= len;
            start += len;
        }
        plat::CloseDescriptor(sourceFd);
    }
    // The last bytes may still sit in the block or the stream's buffer; a
    // write that fails there is a write failure of the staging file, not a
    // later read error.
    staging.Flush();
    if (plat::FlushStream(Io.StagingFile) != 0) {
        Io.FailWrite(kStagingFileName);
    }
    progress.End();
}
