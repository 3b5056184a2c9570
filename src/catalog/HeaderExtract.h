// Header copies of the files that the scan found. The copies are those of
// PackageBuilder::GetSoundHeader and GetSpriteHeader; here the file is opened
// by its found path (plat::FolderSearchFoundPath), exactly the entry found,
// and messages name it by its packed name.
#pragma once

#include "fileio/ChunkFile.h"

#include <cstdint>

// Each returns a new block owned by the caller and sets *size to the copy's
// whole length, or returns null and leaves *size (and *zeros) as they were.
// Memory that runs out is no missing copy: every form throws std::bad_alloc.
uint8_t* FoundSoundHeader(const char* foundPath, const char* packedName, int32_t* size);
// A sprite's copy may claim more bytes than the file has: the block holds
// *size - *zeros bytes, and the last *zeros bytes of the copy are zeros (see
// FileNode::HeaderZeros), so the block never outgrows the file.
uint8_t* FoundSpriteHeader(const char* foundPath, const char* packedName, int32_t* size,
                           int32_t* zeros);

// The same, telling in *readFailed whether a read or seek of the file failed
// (an I/O error, not a file cut short); the result is then null.
uint8_t* FoundSoundHeader(const char* foundPath, const char* packedName, int32_t* size,
                          bool* readFailed);
uint8_t* FoundSpriteHeader(const char* foundPath, const char* packedName, int32_t* size,
                           int32_t* zeros, bool* readFailed);

// The copies made from files opened for reading already, named in messages
// by name. Each file is closed when its part is done.
uint8_t* SoundCopyFrom(RiffFile& sound, const char* name, int32_t* size, bool* readFailed);
uint8_t* SpriteCopyFrom(IffFile& sprite, const char* name, int32_t* size, int32_t* zeros,
                        bool* readFailed);
