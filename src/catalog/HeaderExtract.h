// Header copies of sound and sprite files: the format block of a sound, the
// leading bytes of a sprite. The Found forms open a file that the scan found
// by its found path (plat::FolderSearchFoundPath), exactly the entry found,
// and messages name it by its packed name; the Path forms open a tool path
// as the file layer resolves it.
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

// By a tool path, named in messages by it; a sprite's copy is whole (its
// zeros are in the block). *readFailed as above.
uint8_t* PathSoundHeader(const char* path, int32_t* size, bool* readFailed);
uint8_t* PathSpriteHeader(const char* path, int32_t* size, bool* readFailed);
// Movies carry no header copy: null, with *size 0.
uint8_t* MovieHeader(const char* path, int32_t* size);

// The first part of SpriteCopyFrom: the form and its HEDR chunk found, and
// the copy's whole length in *length (the file's first bytes, zeros past its
// end). Nothing is printed and the file stays open.
enum class SpriteCopyExtent { Found, NotSprite, NoHeader, TooLong, ReadFailed };
SpriteCopyExtent FindSpriteCopy(IffFile& sprite, uint64_t* length);

// The copies made from files opened for reading already, named in messages
// by name. Each file is closed when its part is done. A sprite without a
// copy is told on the console ("Sprite %s invalid.") unless outcome is
// given: it then receives what was found, and nothing is printed.
uint8_t* SoundCopyFrom(RiffFile& sound, const char* name, int32_t* size, bool* readFailed);
uint8_t* SpriteCopyFrom(IffFile& sprite, const char* name, int32_t* size, int32_t* zeros,
                        bool* readFailed, SpriteCopyExtent* outcome = nullptr);
