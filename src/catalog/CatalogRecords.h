// The catalog's records: one FileNode per packed file, singly linked in
// catalog order, with the file's staged chunks and their written packets.
// The builder owns every record (see PackageBuilder::ReleaseCatalog).
#pragma once

#include <cstdint>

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
    // Upper case (ASCII letters only), relative to the current folder, in the
    // code page in which the package stores names.
    char Path[260];
    char Name[260]; // stored in the package; at most 79 characters
    int32_t Len;
    uint32_t HashId;
    uint8_t* Header; // header copy, owned by the record
    int32_t HeaderLen;
    FileNode* Next;
    // The length as measured, which may exceed what Len can hold; -1 when the
    // file could not be opened.
    int64_t SourceLen;
    // The file's path on disk as the folder search found it (see
    // plat::FolderSearchFoundPath): the length, the header copy and staging
    // open exactly this entry, and messages name the file by it where the
    // letter case of the names on disk matters.
    char FoundPath[260];
};
