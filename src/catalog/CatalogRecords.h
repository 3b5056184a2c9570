// The catalog's records: one FileNode per packed file, singly linked in
// catalog order; the builder hangs the file's staged chunks on it.
// Every record, with its texts and its header copy, lives in one
// RecordArena and is given back with it.
#pragma once

#include "catalog/RecordArena.h"

#include <cstddef>
#include <cstdint>

// The staged pieces of a file, which only the builder makes and reads
// (builder/ChunkRecords.h).
struct FileChunk;

// The catalog record of one packed file. Its three path texts live in one
// block of their real size in the arena (see SetPaths); until they are set
// each one is the empty text.
struct FileNode {
    FileNode() = default;
    FileNode(const FileNode&) = delete;
    FileNode& operator=(const FileNode&) = delete;
    // A move takes the texts along; the texts stay where they are.
    FileNode(FileNode&&) noexcept = default;
    FileNode& operator=(FileNode&&) noexcept = default;

    // Copies the three texts into one new block of the arena (Name shares
    // Path's text when the two are equal). False, with the old texts kept,
    // when the block cannot be allocated.
    bool SetPaths(RecordArena& arena, const char* path, const char* name, const char* foundPath);

    FileChunk* CurChunk = nullptr; // the chunk that the data-area pass writes next
    int32_t Passes = 0;            // 1 once all chunks are in the data area
    FileChunk* Chunks = nullptr;
    // Upper case (ASCII letters only), relative to the current folder, in the
    // code page in which the package stores names.
    const char* Path = "";
    const char* Name = ""; // stored in the package; at most 79 characters
    int32_t Len = 0;
    uint32_t HashId = 0;
    // The header copy, in the arena: HeaderLen bytes, of which the
    // last HeaderZeros are zeros that are not held in memory, so Header holds
    // HeaderLen - HeaderZeros bytes (see WriteHeaderCopy).
    uint8_t* Header = nullptr;
    int32_t HeaderLen = 0;
    int32_t HeaderZeros = 0;
    FileNode* Next = nullptr;
    // The length as measured, which may exceed what Len can hold; -1 when the
    // file could not be opened.
    int64_t SourceLen = 0;
    // The file's path on disk as the folder search found it (see
    // plat::FolderSearchFoundPath): the length, the header copy and staging
    // open exactly this entry, and messages name the file by it where the
    // letter case of the names on disk matters.
    const char* FoundPath = "";
};

// Asks the processor for the record's texts (path, name and found path, one
// block) or its header copy ahead of their use. The sort leaves the records
// in catalog order side by side (SortCatalogInPlace), but their texts and
// copies stay where the scan made them, one cache miss each.
inline void PrefetchTexts(const FileNode& node) {
#if defined(__GNUC__)
    __builtin_prefetch(node.Path);
    __builtin_prefetch(node.FoundPath);
#else
    (void)node;
#endif
}
inline void PrefetchHeader(const FileNode& node) {
#if defined(__GNUC__)
    __builtin_prefetch(node.Header);
#else
    (void)node;
#endif
}

// A record a fixed number of places ahead of a walk over the catalog, whose
// texts the walk asks for while it works on the current one.
class RecordAhead {
  public:
    RecordAhead(const FileNode* head, int distance) : At(head) {
        for (int i = 0; i < distance && At != nullptr; ++i) {
            At = At->Next;
        }
    }
    // The record ahead of the walk's current one, null past the end; each
    // call moves on by one.
    const FileNode* Next() {
        const FileNode* ahead = At;
        if (At != nullptr) {
            At = At->Next;
        }
        return ahead;
    }

  private:
    const FileNode* At;
};
