// Header copies of the files that the scan found. The copies are those of
// PackageBuilder::GetSoundHeader and GetSpriteHeader; here the file is opened
// by its found path (plat::FolderSearchFoundPath), exactly the entry found,
// and messages name it by its packed name.
#pragma once

#include <cstdint>

// Each returns a new block owned by the caller and sets *size to the copy's
// whole length, or returns null and leaves *size (and *zeros) as they were.
uint8_t* FoundSoundHeader(const char* foundPath, const char* packedName, int32_t* size);
// A sprite's copy may claim more bytes than the file has: the block holds
// *size - *zeros bytes, and the last *zeros bytes of the copy are zeros (see
// FileNode::HeaderZeros), so the block never outgrows the file.
uint8_t* FoundSpriteHeader(const char* foundPath, const char* packedName, int32_t* size,
                           int32_t* zeros);
