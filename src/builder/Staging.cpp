// Staging: every catalogued file, in catalog order, is copied into the
// staging file in chunks of at most ChunkSize bytes, one FileChunk each.
#include "builder/PackageBuilder.h"

#include "frontend/ConsolePrint.h"
#include "platform/CodePage.h"
#include "platform/Platform.h"

#include <cstdio>
#include <memory>
#include <new>

void PackageBuilder::StageFiles() {
    if (FileList == nullptr) {
        return;
    }
    uint32_t offset = 0;
    std::unique_ptr<uint8_t[]> load(new (std::nothrow) uint8_t[ChunkSize]);
    if (!load) {
        Io.FailNullPointer("ERROR - Failed to allocate load buffer.", OLVEX_HERE);
    }
    for (FileNode* node = FileList; node != nullptr; node = node->Next) {
        FILE* source = plat::OpenFoundStream(node->FoundPath);
        ConsolePrint(1, OLVEX_HERE, "Adding '%s' length: %d", plat::ShownName(node->Path).Text(),
                     node->Len);
        if (source == nullptr) {
            Io.FailNullPointer("ERROR - Failed to open file.", OLVEX_HERE);
        }
        FileChunk** tail = &node->Chunks;
        uint32_t remaining = node->Len > 0 ? static_cast<uint32_t>(node->Len) : 0;
        uint32_t start = 0;
        while (remaining > 0) {
            uint32_t len = remaining < ChunkSize ? remaining : ChunkSize;
            FileChunk* chunk = new (std::nothrow) FileChunk{};
            if (chunk == nullptr) {
                std::fclose(source);
                Io.FailNullPointer("ERROR - new file chunk.", OLVEX_HERE);
            }
            chunk->Flag = 0;
            chunk->TempStart = offset;
            chunk->FileStart = start;
            chunk->FileEnd = start + len;
            *tail = chunk;
            tail = &chunk->Next;
            if (!plat::SeekStream(source, start) || std::fread(load.get(), 1, len, source) != len) {
                std::fclose(source);
                ConsolePrint(1, OLVEX_HERE, "Error reading %s.", node->Path);
                Io.Fail(kStatusReadError);
            }
            Io.WriteExact(Io.StagingFile, load.get(), len, kStagingFileName);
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
        std::fclose(source);
    }
    // The last bytes may still sit in the stream's buffer; a write that fails
    // there is a write failure of the staging file, not a later read error.
    if (std::fflush(Io.StagingFile) != 0) {
        Io.FailWrite(kStagingFileName);
    }
}
