#include "builder/PackageBuilder.h"

#include "frontend/ConsolePrint.h"
#include "frontend/ProcessExit.h"
#include "platform/Platform.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

namespace {

// The settings file's search text; the builder reports it when it is missing.
void SettingsPattern(const char* name, char* out, size_t size) {
    std::snprintf(out, size, "Data\\CampaignData\\%s.ini", name);
}

void CloseStream(FILE*& stream) {
    if (stream != nullptr) {
        std::fclose(stream);
        stream = nullptr;
    }
}

} // namespace

PackageBuilder::PackageBuilder()
    : Code{}, VersionNumber(0), PackagePath{}, FileList(nullptr), FileListTail(nullptr),
      StagingFile(nullptr), PackageFile(nullptr), LayoutFile(nullptr), HeaderCopyFile(nullptr),
      ChunkSize(5000000), Alignment(2048), PackageLength(0), SignatureWord(0), Header{} {}

PackageBuilder::~PackageBuilder() {
    CloseStream(StagingFile);
    CloseStream(PackageFile);
    CloseStream(LayoutFile);
    CloseStream(HeaderCopyFile);
    ReleaseCatalog();
}

uint32_t VersionNumberOf(const char* versionText) {
    // Up to four decimal numbers separated by single dots; missing parts are
    // 0. Digits accumulate modulo 2^32, so a part too large for an int gives
    // the same number on every host (a library scan of such a part differs
    // between run-times).
    uint32_t parts[4] = {0, 0, 0, 0};
    const char* p = versionText;
    for (uint32_t& part : parts) {
        if (*p < '0' || *p > '9') {
            break;
        }
        for (; *p >= '0' && *p <= '9'; ++p) {
            part = part * 10u + static_cast<uint32_t>(*p - '0');
        }
        if (*p != '.') {
            break;
        }
        ++p;
    }
    return parts[0] * 1000000u + parts[1] * 10000u + parts[2] * 100u + parts[3];
}

int PackageBuilder::Build(const char* code, const char* versionText, const char* name) {
    PackagePath[0] = '\0';
    StagingFile = plat::OpenStream(kStagingFileName, "wb+");
    if (StagingFile == nullptr) {
        FailNullPointer("ERROR - 'temp.bin'", OLVEX_HERE);
    }

    ChunkSize = 5000000;
    Alignment = 2048;
    ReleaseCatalog();
    SignatureWord = 0;
    Code[0] = code[0];
    Code[1] = code[1];
    Code[2] = '\0';
    VersionNumber = VersionNumberOf(versionText);

    std::snprintf(PackagePath, sizeof PackagePath, "%s.QDX", name);
    PackageFile = plat::OpenStream(PackagePath, "wb");
    if (PackageFile == nullptr) {
        ConsolePrint(1, OLVEX_HERE, "Couldn't open output file %s", PackagePath);
        Fail(kStatusNoOutput);
    }

    char pattern[260];
    SettingsPattern(name, pattern, sizeof pattern);
    if (GetPatchedFileInfo(pattern) == 0) {
        ConsolePrint(1, OLVEX_HERE, "Campaign file %s not found.", pattern);
        Fail(kStatusNoCampaign);
    }
    const char* roots[] = {"Maps\\%s\\*.qdm", "Audio\\%s\\*.*", "Voice\\%s\\*.*",
                           "Cinematics\\%s\\*.*"};
    for (const char* root : roots) {
        std::snprintf(pattern, sizeof pattern, root, name);
        GetPatchedFileInfo(pattern);
    }

    SortCatalog();
    CheckCaseDuplicates();
    CheckPackageLimits();
    StageFiles();
    WriteLayout();
    SealPackage(static_cast<uint32_t>(std::time(nullptr)));
    CloseStream(StagingFile);
    return 0;
}

void PackageBuilder::AppendFileNode(FileNode* node) {
    node->Next = nullptr;
    if (FileListTail == nullptr) {
        FileList = node;
    } else {
        FileListTail->Next = node;
    }
    FileListTail = node;
}

void PackageBuilder::StageFiles() {
    if (FileList == nullptr) {
        return;
    }
    uint32_t offset = 0;
    std::unique_ptr<uint8_t[]> load(new (std::nothrow) uint8_t[ChunkSize]);
    if (!load) {
        FailNullPointer("ERROR - Failed to allocate load buffer.", OLVEX_HERE);
    }
    for (FileNode* node = FileList; node != nullptr; node = node->Next) {
        FILE* source = plat::OpenStream(node->Path, "rb");
        ConsolePrint(1, OLVEX_HERE, "Adding '%s' length: %d", node->Path, node->Len);
        if (source == nullptr) {
            FailNullPointer("ERROR - Failed to open file.", OLVEX_HERE);
        }
        FileChunk** tail = &node->Chunks;
        uint32_t remaining = node->Len > 0 ? static_cast<uint32_t>(node->Len) : 0;
        uint32_t start = 0;
        while (remaining > 0) {
            uint32_t len = remaining < ChunkSize ? remaining : ChunkSize;
            FileChunk* chunk = new (std::nothrow) FileChunk{};
            if (chunk == nullptr) {
                std::fclose(source);
                FailNullPointer("ERROR - new file chunk.", OLVEX_HERE);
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
                Fail(kStatusReadError);
            }
            WriteExact(StagingFile, load.get(), len, kStagingFileName);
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
    if (std::fflush(StagingFile) != 0) {
        FailWrite(kStagingFileName);
    }
}

void PackageBuilder::Cleanup() {
    CloseStream(StagingFile);
    CloseStream(PackageFile);
    CloseStream(LayoutFile);
    CloseStream(HeaderCopyFile);
    plat::RemoveFile(kStagingFileName);
    plat::RemoveFile(kLayoutFileName);
    plat::RemoveFile(kHeaderCopyFileName);
    if (PackagePath[0] != '\0') {
        plat::RemoveFile(PackagePath);
    }
}

void FormatFreeSpaceLine(const FreeSpaceAnswers& answers, char* line, size_t size) {
    if (answers.ExtendedFound && answers.ExtendedOk) {
        if (answers.ExtendedFreeBytes >= (uint64_t{1} << 32)) {
            std::snprintf(line, size, "Current drive has more than 4 gigabytes available.");
        } else {
            std::snprintf(line, size, "Current drive has %u bytes available.",
                          static_cast<unsigned>(answers.ExtendedFreeBytes));
        }
    } else if (answers.BasicOk) {
        uint32_t bytes = answers.SectorsPerCluster * answers.BytesPerSector * answers.FreeClusters;
        std::snprintf(line, size, "Current drive has %u bytes available",
                      static_cast<unsigned>(bytes));
    } else {
        std::snprintf(line, size, "Unable to determine free disk space.");
    }
}

void PackageBuilder::ReportWriteFailure(const char* firstLine) {
    char folder[261] = {};
    bool haveFolder = plat::CurrentFolder(folder, sizeof folder);
    Cleanup();
    FreeSpaceAnswers answers{};
    if (haveFolder) {
        answers.ExtendedOk =
            plat::FreeSpaceExtended(folder, &answers.ExtendedFound, &answers.ExtendedFreeBytes);
    }
    if (!answers.ExtendedFound || !answers.ExtendedOk) {
        answers.BasicOk = plat::FreeSpaceBasic(&answers.SectorsPerCluster, &answers.BytesPerSector,
                                               &answers.FreeClusters);
    }
    char line[128];
    FormatFreeSpaceLine(answers, line, sizeof line);
    ConsolePrint(1, OLVEX_HERE, "%s", firstLine);
    ConsolePrint(1, OLVEX_HERE, "%s", line);
    EndProcess(kStatusWriteFailure);
}

void PackageBuilder::Fail(int status) {
    Cleanup();
    EndProcess(status);
}

void PackageBuilder::FailNullPointer(const char* message, const char* sourceFile, int line,
                                     int status) {
    ConsolePrint(1, OLVEX_HERE, "%s NULL pointer %s %d", message, sourceFile, line);
    Fail(status);
}

void PackageBuilder::FailBadResult(const char* message, const char* sourceFile, int line) {
    ConsolePrint(1, OLVEX_HERE, "%s BAD result %s %d", message, sourceFile, line);
    Fail(kStatusBadResult);
}

void PackageBuilder::FailWrite(const char* name) {
    char line[300];
    std::snprintf(line, sizeof line, "Error writing to %s, check disc space.", name);
    ReportWriteFailure(line);
}

void PackageBuilder::ReadExact(FILE* stream, void* buffer, size_t count, const char* name) {
    if (count > 0 && std::fread(buffer, 1, count, stream) != count) {
        ConsolePrint(1, OLVEX_HERE, "Error reading %s.", name);
        Fail(kStatusReadError);
    }
}

void PackageBuilder::WriteExact(FILE* stream, const void* buffer, size_t count, const char* name) {
    if (count > 0 && std::fwrite(buffer, 1, count, stream) != count) {
        FailWrite(name);
    }
}

void PackageBuilder::WriteFill(FILE* stream, size_t count, const char* name) {
    static const uint8_t kFill[2048] = {};
    while (count > 0) {
        size_t now = count < sizeof kFill ? count : sizeof kFill;
        WriteExact(stream, kFill, now, name);
        count -= now;
    }
}

void PackageBuilder::ReleaseCatalog() {
    FileNode* node = FileList;
    while (node != nullptr) {
        FileChunk* chunk = node->Chunks;
        while (chunk != nullptr) {
            FilePacket* packet = chunk->Packets;
            while (packet != nullptr) {
                FilePacket* nextPacket = packet->Next;
                delete packet;
                packet = nextPacket;
            }
            FileChunk* nextChunk = chunk->Next;
            delete chunk;
            chunk = nextChunk;
        }
        delete[] node->Header;
        FileNode* next = node->Next;
        delete node;
        node = next;
    }
    FileList = nullptr;
    FileListTail = nullptr;
}
