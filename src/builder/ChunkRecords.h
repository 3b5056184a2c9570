// The records that staging and the data area hang on a catalogued file: its
// staged chunks and, for each, the packets written into the data area. They
// live in the catalog's arena with the file's record.
#pragma once

#include "catalog/CatalogRecords.h"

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
