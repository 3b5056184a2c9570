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
