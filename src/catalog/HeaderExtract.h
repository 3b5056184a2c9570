// Header copies of the files that the scan found. The copies are those of
// PackageBuilder::GetSoundHeader and GetSpriteHeader; here the file is opened
// by its found path (plat::FolderSearchFoundPath), exactly the entry found,
// and messages name it by its packed name.
#pragma once

#include "fileio/ChunkFile.h"

#include <cstdint>

// Each returns a new block owned by the caller and sets *size, or returns
// null and leaves *size as it was.
uint8_t* FoundSoundHeader(const char* foundPath, const char* packedName, int32_t* size);
uint8_t* FoundSpriteHeader(const char* foundPath, const char* packedName, int32_t* size);

// The same, telling in *readFailed whether a read or seek of the file failed
// (an I/O error, not a file cut short); the result is then null.
uint8_t* FoundSoundHeader(const char* foundPath, const char* packedName, int32_t* size,
                          bool* readFailed);
uint8_t* FoundSpriteHeader(const char* foundPath, const char* packedName, int32_t* size,
                           bool* readFailed);

// The copies made from files opened for reading already, named in messages
// by name: the sound's navigator; the sprite's navigator and a plain file
// on the same bytes. Each file is closed when its part is done.
uint8_t* SoundCopyFrom(RiffFile& sound, const char* name, int32_t* size, bool* readFailed);
uint8_t* SpriteCopyFrom(IffFile& sprite, Basefile& bytes, const char* name, int32_t* size,
                        bool* readFailed);
