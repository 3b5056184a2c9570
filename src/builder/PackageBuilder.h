// The one builder object: it turns a campaign's content folders into a
// package, and owns everything that a build creates.
#pragma once

#include "builder/BuildIO.h"
#include "builder/ChunkRecords.h"
#include "builder/SealWriter.h"
#include "catalog/CatalogRecords.h"
#include "catalog/PackageFormat.h"

#include <cstdint>

class PackageBuilder {
  public:
    PackageBuilder();
    ~PackageBuilder();
    PackageBuilder(const PackageBuilder&) = delete;
    PackageBuilder& operator=(const PackageBuilder&) = delete;

    // Runs the whole pipeline. Returns 0 once the package is complete and
    // sealed; every failure ends the process.
    int Build(const char* code, const char* versionText, const char* name);

    // The steps of the pipeline that work on the builder, in the order in
    // which Build runs them; the sort and the duplicate check are free
    // functions over the catalog (catalog/CatalogSort.h).
    //
    // Scan: catalogs one search pattern into this builder's catalog
    // (catalog/ContentScan.h); 1 when this call itself appended a record.
    int GetPatchedFileInfo(const char* searchPattern);
    // Limits: refuses a catalog that the format cannot describe, by the
    // sizes of catalog/LayoutPlan.h.
    void CheckPackageLimits();
    // Staging: copies every catalogued file into the staging file in chunks
    // (builder/Staging.cpp).
    void StageFiles();
    // Data area, tables, header blob and header: writes the complete package
    // (builder/LayoutWriter.cpp, one file per part).
    void WriteLayout();
    // Seal: releases the catalog and stores the seal made from the clock's
    // time, the length and the checksum in the package (seal/PackageSeal.cpp).
    void SealPackage(uint32_t now);

    // Header copies by type (catalog/HeaderExtract.h), by a tool path; a
    // read error ends the build. Each returns a new block owned by the
    // caller, or null.
    uint8_t* GetSoundHeader(const char* path, int32_t* size);
    uint8_t* GetSpriteHeader(const char* path, int32_t* size);
    uint8_t* GetMovieHeader(const char* path, int32_t* size);

    // The scan's failure form: Io.FailNullPointer.
    [[noreturn]] void FailNullPointer(const char* message, const char* sourceFile, int line);

    // Releases every FileNode with its chunks, packets, texts and header
    // copy: the whole arena.
    void ReleaseCatalog();
    // Appends a record at the tail of the catalog.
    void AppendFileNode(FileNode* node);

    char Code[3];
    uint32_t VersionNumber;
    BuildIO Io;          // the package's name, the four streams and the failure exits
    RecordArena Records; // every record of the catalog (catalog/RecordArena.h)
    FileNode* FileList;
    FileNode* FileListTail;
    uint32_t ChunkSize;
    uint32_t Alignment;
    uint32_t PackageLength;
    // The data area's words as WriteLayout wrote them, which the seal's
    // checksum need not read back.
    KnownTail DataAreaWords;
    uint32_t SignatureWord;
    PackageHeader Header;

  private:
    // Opens the staging file and the package and resets the builder for a
    // build of the campaign name.
    void BeginBuild(const char* code, const char* versionText, const char* name);
    // Catalogs the campaign's settings file, which must exist, and its four
    // content folders.
    void ScanCampaign(const char* name);
};

// Forms the version number from a version text such as "1.2.0.4".
uint32_t VersionNumberOf(const char* versionText);
