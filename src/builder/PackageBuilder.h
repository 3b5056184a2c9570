// The one builder object: it turns a campaign's content folders into a
// package, and owns everything that a build creates.
#pragma once

#include "builder/PackageFormat.h"

#include <cstdint>
#include <cstdio>

// Exit statuses of the builder's failures.
constexpr int kStatusNullPointer = 20;   // an open or an allocation failed
constexpr int kStatusReadError = 21;     // a file yielded fewer bytes than expected
constexpr int kStatusBadResult = 22;     // a table or buffer allocation failed
constexpr int kStatusTooLarge = 23;      // a file or the package exceeds the format
constexpr int kStatusCaseDuplicate = 24; // two files would be packed under one name
constexpr int kStatusNoOutput = 676;     // the package cannot be created
constexpr int kStatusNoCampaign = 677;   // the settings file is missing
constexpr int kStatusWriteFailure = 873; // a write failed

constexpr const char* kStagingFileName = "Olvex_campaign_temp_file.bin";
constexpr const char* kLayoutFileName = "Olvex_campaign_temp_file.tmp";
constexpr const char* kHeaderCopyFileName = "header_info_temp_file.bin";

// One written piece of a chunk in the data area; offsets in the layout file.
struct FilePacket {
    uint32_t PosStart;
    uint32_t PosEnd;
    FilePacket* Next;
};

// One staged piece of a file, at most ChunkSize bytes.
struct FileChunk {
    uint32_t Flag;      // compression flag, always 0
    uint32_t TempStart; // offsets in the staging file
    uint32_t TempEnd;
    uint32_t FileStart; // offsets in the source file
    uint32_t FileEnd;
    FilePacket* Packets;
    FileChunk* Next;
};

// The catalog record of one packed file.
struct FileNode {
    FileChunk* CurChunk; // the chunk that the data-area pass writes next
    int32_t Passes;      // 1 once all chunks are in the data area
    FileChunk* Chunks;
    char Path[260]; // upper case, relative to the current folder
    char Name[260]; // stored in the package; at most 79 characters
    int32_t Len;
    uint32_t HashId;
    uint8_t* Header; // header copy, owned by the record
    int32_t HeaderLen;
    FileNode* Next;
    // The length as measured, which may exceed what Len can hold; -1 when the
    // file could not be opened.
    int64_t SourceLen;
    // The entry name as found on disk, with the folder part of the search
    // pattern: names the file in messages where letter case matters.
    char FoundPath[260];
};

class PackageBuilder {
  public:
    PackageBuilder();
    ~PackageBuilder();
    PackageBuilder(const PackageBuilder&) = delete;
    PackageBuilder& operator=(const PackageBuilder&) = delete;

    // Runs the whole pipeline. Returns 0 once the package is complete and
    // sealed; every failure ends the process.
    int Build(const char* code, const char* versionText, const char* name);

    // Catalog: scans one search pattern (see ContentScan.cpp); 1 when this
    // call itself appended a record.
    int GetPatchedFileInfo(const char* searchPattern);
    // Sorts the catalog in ascending HashId order (see CatalogSort.cpp).
    void SortCatalog();
    // Refuses a catalog in which two files share one packed name.
    void CheckCaseDuplicates();
    // Refuses a catalog that the format cannot describe.
    void CheckPackageLimits();

    // Header copies by type (see HeaderExtract.cpp). Each returns a new
    // block owned by the caller, or null.
    uint8_t* GetSoundHeader(const char* path, int32_t* size);
    uint8_t* GetSpriteHeader(const char* path, int32_t* size);
    uint8_t* GetMovieHeader(const char* path, int32_t* size);

    // Copies every catalogued file into the staging file in chunks.
    void StageFiles();
    // Writes the complete package (see LayoutWriter.cpp).
    void WriteLayout();
    // Seals the package with the clock's time (see PackageSeal.cpp).
    void SealPackage(uint32_t now);

    // Closes the four streams and deletes the temporary files and the package.
    void Cleanup();
    // Reports a write failure with the free disk space; ends with 873.
    [[noreturn]] void ReportWriteFailure(const char* firstLine);

    // The builder's failure forms; each runs Cleanup and ends the process.
    [[noreturn]] void FailNullPointer(const char* message, const char* sourceFile, int line,
                                      int status = kStatusNullPointer);
    [[noreturn]] void FailBadResult(const char* message, const char* sourceFile, int line);
    [[noreturn]] void Fail(int status);

    // Byte moving with the builder's failure rules: a short read ends with
    // "Error reading %s." (21), a short write through ReportWriteFailure.
    void ReadExact(FILE* stream, void* buffer, size_t count, const char* name);
    void WriteExact(FILE* stream, const void* buffer, size_t count, const char* name);
    // Writes count FillByte bytes. A run below 2048 bytes, which every fill
    // run of a package is, goes out in one write call.
    void WriteFill(FILE* stream, size_t count, const char* name);
    [[noreturn]] void FailWrite(const char* name);

    // Releases every FileNode with its chunks, packets and header copy.
    void ReleaseCatalog();
    // Appends a record at the tail of the catalog.
    void AppendFileNode(FileNode* node);

    char Code[3];
    uint32_t VersionNumber;
    char PackagePath[260];
    FileNode* FileList;
    FileNode* FileListTail;
    FILE* StagingFile;
    FILE* PackageFile;
    FILE* LayoutFile;
    FILE* HeaderCopyFile;
    uint32_t ChunkSize;
    uint32_t Alignment;
    uint32_t PackageLength;
    uint32_t SignatureWord;
    PackageHeader Header;
};

// Forms the version number from a version text such as "1.2.0.4".
uint32_t VersionNumberOf(const char* versionText);

// The free-space line of a write-failure report, from the answers of the two
// queries. Kept apart from the queries so that every form can be tested.
struct FreeSpaceAnswers {
    bool ExtendedFound;
    bool ExtendedOk;
    uint64_t ExtendedFreeBytes;
    bool BasicOk;
    uint32_t SectorsPerCluster;
    uint32_t BytesPerSector;
    uint32_t FreeClusters;
};
void FormatFreeSpaceLine(const FreeSpaceAnswers& answers, char* line, size_t size);

// The program's one builder (created at start-up, see ProgramObjects.cpp).
extern PackageBuilder gPackageBuilder;
