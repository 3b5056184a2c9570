// The sizes of a package, computed from its catalog before anything is
// written: the limit check refuses a catalog whose package the format cannot
// describe, and the layout writer places the tables and the data area by it.
#pragma once

#include "catalog/CatalogRecords.h"

#include <cstdint>

// A build stages each file in chunks of at most this many bytes, and writes
// each chunk's packet in the data area at a multiple of the alignment.
constexpr uint32_t kBuildChunkSize = 5000000;
constexpr uint32_t kBuildAlignment = 2048;

// Files must be shorter than this: a catalog record holds its length as a
// signed 32-bit number.
constexpr int64_t kMaxFileLength = int64_t{1} << 31;
// The largest package whose length and offsets fit the format's 32-bit
// fields: the last multiple of 2048 below 2^32.
constexpr uint64_t kMaxPackageLength = 4294965248u;

// Counts and byte sizes; 64-bit so that a catalog too large for the format
// is measured rather than wrapped.
struct LayoutPlan {
    uint64_t Files;
    uint64_t Chunks;        // each file's length in ChunkSize pieces, the last one shorter
    uint64_t Packets;       // one per chunk
    uint64_t BlobSize;      // the header copies, back to back
    uint64_t TablesEnd;     // header, the three tables and the blob
    uint64_t DataBase;      // TablesEnd rounded up to the alignment
    uint64_t DataLength;    // every packet rounded up to the alignment
    uint64_t PackageLength; // DataBase + DataLength
    uint64_t FileBytes;     // the files' bytes, which the staging file holds
    // The disk space that a build takes at its peak beyond the sources: the
    // staging file with the layout file, or the layout file with the header
    // copies and the new package. A package already there is not part of
    // it: it keeps its room until the new one replaces it.
    uint64_t PeakDisk;
};

// value rounded up to the next multiple of alignment; a multiple stays.
uint64_t AlignUp(uint64_t value, uint64_t alignment);

// The length of a catalogued file as far as the package is concerned: the
// larger of the measured and the stored length, and 0 for a file that could
// not be measured.
int64_t PackedLength(const FileNode& node);

// The first file of the catalog that is kMaxFileLength bytes or longer, or
// null. The plan of a catalog with such a file means nothing.
const FileNode* FirstOversizedFile(const FileNode* catalog);

LayoutPlan PlanLayout(const FileNode* catalog, uint32_t chunkSize, uint32_t alignment);
