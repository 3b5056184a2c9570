/*
 * Encodes one filled-in record of each kind into a byte buffer and compares the bytes with the
 * expected little-endian layout. Expected values are read back from the record itself, so the
 * checks concern position and byte order, not whether the values make sense together. The offsets
 * are written out as numbers here, so moving a field in an encoder fails the test.
 */
#include "catalog/PackageFormat.h"
#include "fileio/ByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Every field gets its own value, so a field written at the wrong offset, in
// the wrong byte order or not at all shows.
TEST(PackageRecords, EncodeFieldByField) {
    PackageHeader header{};
    // Runs parallel to the offsets array below, entry for entry, so a new field needs a line in
    // both. CampaignCode is left out because it is text, which explains the step from 32 to 40 in
    // the offsets.
    uint32_t* fields[] = {
        &header.FormatId,         &header.SealWidth,        &header.Magic,
        &header.Version,          &header.Checksum,         &header.FileLength,
        &header.Seal[0],          &header.Seal[1],          &header.Seal[2],
        &header.RegionCount,      &header.Reserved,         &header.TriggerCount,
        &header.BranchOffset,     &header.BranchCount,      &header.FileInfoOffset,
        &header.FileInfoCount,    &header.ChunkInfoOffset,  &header.ChunkInfoCount,
        &header.PacketInfoOffset, &header.PacketInfoCount,  &header.ExtraOffset,
        &header.ExtraSize,        &header.ExtraCount,       &header.HeaderBlobOffset,
        &header.HeaderBlobSize,   &header.StringListOffset, &header.StringListSize,
        &header.StringCount};
    const size_t offsets[] = {0,  4,  8,  12, 16, 20, 24, 28, 32, 40, 44,  48,  52,  56,
                              60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 104, 108, 112};
    // The first field gets 0x01020384 and the second 0x02040688. The bytes within a value differ
    // too, so a swapped order cannot pass.
    for (size_t n = 0; n < std::size(fields); ++n) {
        *fields[n] = 0x01020304u * static_cast<uint32_t>(n + 1) + 0x80u;
    }
    std::memcpy(header.CampaignCode, "HR\0\0", 4);
    uint8_t bytes[kHeaderSize];
    EncodePackageHeader(header, bytes);
    for (size_t n = 0; n < std::size(fields); ++n) {
        const uint32_t v = *fields[n];
        // The expected bytes are made by shifting, so this check does not depend on the host's
        // byte order or on GetLE32.
        const uint8_t le[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                               static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
        EXPECT_EQ(std::memcmp(bytes + offsets[n], le, 4), 0) << "offset " << offsets[n];
    }
    EXPECT_EQ(std::memcmp(bytes + 36, "HR\0\0", 4), 0);

    FileInfo file{};
    std::strcpy(file.Name, "MAPS\\N\\X.QDM");
    file.HashId = 0xE1830812u;
    file.Len = 0x11223344u;
    file.ChkCnt = 3;
    file.ChkIdx = 4;
    file.HeaderOffset = 5;
    file.HeaderLen = 6;
    uint8_t fileBytes[kFileInfoSize];
    EncodeFileInfo(file, fileBytes);
    // The record starts zeroed, so all 80 bytes are defined and the zeros after the short name are
    // compared as well.
    EXPECT_EQ(std::memcmp(fileBytes, file.Name, 80), 0);
    // The low byte of 0xE1830812 comes first, at 80, and its high byte last, at 83; Len follows
    // with its low byte 0x44 at 84.
    EXPECT_EQ(fileBytes[80], 0x12);
    EXPECT_EQ(fileBytes[83], 0xE1);
    EXPECT_EQ(fileBytes[84], 0x44);
    const uint32_t fileFields[] = {file.HashId, file.Len,          file.ChkCnt,
                                   file.ChkIdx, file.HeaderOffset, file.HeaderLen};
    for (size_t n = 0; n < std::size(fileFields); ++n) {
        EXPECT_EQ(GetLE32(fileBytes + 80 + 4 * n), fileFields[n]) << "offset " << 80 + 4 * n;
    }

    ChunkInfo chunk{0x0A0B0C0Du, 5000000, 10000000, 1, 7};
    uint8_t chunkBytes[kChunkInfoSize];
    EncodeChunkInfo(chunk, chunkBytes);
    const uint32_t chunkFields[] = {chunk.Flag, chunk.FileStart, chunk.FileEnd, chunk.PktCnt,
                                    chunk.PktIdx};
    for (size_t n = 0; n < std::size(chunkFields); ++n) {
        EXPECT_EQ(GetLE32(chunkBytes + 4 * n), chunkFields[n]) << "offset " << 4 * n;
    }

    PacketInfo packet{2048, 0xFFFFF800u};
    uint8_t packetBytes[kPacketInfoSize];
    EncodePacketInfo(packet, packetBytes);
    EXPECT_EQ(GetLE32(packetBytes), 2048u);
    EXPECT_EQ(GetLE32(packetBytes + 4), 0xFFFFF800u);
}

} // namespace
