// Header copies of the files that the scan found. The copies are those of
// PackageBuilder::GetSoundHeader and GetSpriteHeader; here the file is opened
// by its found path (plat::FolderSearchFoundPath), exactly the entry found,
// and messages name it by its packed name.
#pragma once

#include <cstdint>

// Each returns a new block owned by the caller and sets *size, or returns
// null and leaves *size as it was.
uint8_t* FoundSoundHeader(const char* foundPath, const char* packedName, int32_t* size);
uint8_t* FoundSpriteHeader(const char* foundPath, const char* packedName, int32_t* size);
