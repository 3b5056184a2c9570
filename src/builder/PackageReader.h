// The reading side of the package format: decoders for the on-disk records,
// for tools that list, verify or extract packages.
#pragma once

#include "builder/PackageFormat.h"

#include <cstdint>

PackageHeader DecodePackageHeader(const uint8_t in[kHeaderSize]);
FileInfo DecodeFileInfo(const uint8_t in[kFileInfoSize]);
ChunkInfo DecodeChunkInfo(const uint8_t in[kChunkInfoSize]);
PacketInfo DecodePacketInfo(const uint8_t in[kPacketInfoSize]);
