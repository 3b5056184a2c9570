#include "builder/SealWriter.h"

#include "console/SourceSite.h"
#include "fileio/ByteOrder.h"
#include "platform/Files.h"

#include <cstdio>
#include <memory>
#include <new>

namespace {

// Reads of a size that stays in the processor's cache while it is XORed:
// blocks of 1 MiB measured four times slower.
constexpr size_t kChecksumBlock = size_t{128} << 10;

} // namespace

namespace {

// Writes 4-byte little-endian words at a position of the open package.
void WriteWordsAt(BuildIO& io, uint64_t offset, const uint32_t* words, size_t count) {
    uint8_t bytes[16];
    for (size_t n = 0; n < count; ++n) {
        PutLE32(bytes + 4 * n, words[n]);
    }
    if (!plat::SeekStream(io.PackageFile, offset)) {
        io.FailWrite(io.PackagePath);
    }
    io.WriteExact(io.PackageFile, bytes, 4 * count, io.PackagePath);
}

// Opens the package for unbuffered in-place writing; null when it cannot.
FILE* OpenForPatch(const char* path) {
    FILE* stream = plat::OpenStream(path, "rb+");
    if (stream != nullptr) {
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
    return stream;
}

[[noreturn]] void FailOpen(BuildIO& io) {
    char line[300];
    std::snprintf(line, sizeof line, "Error opening %s", io.PackagePath);
    io.ReportWriteFailure(line);
}

} // namespace

void StoreSeal(BuildIO& io, PackageHeader& header, const SealWords& seal, uint32_t packageLength,
               const KnownTail& tail) {
    header.SealWidth = seal.Width;
    for (int n = 0; n < 3; ++n) {
        header.Seal[n] = seal.Words[n];
    }
    header.Checksum = 0;
    header.FileLength = packageLength;

    // The package stream doubles as the seal's handle, so that a failure's
    // Cleanup closes it before the package is deleted.
    io.PackageFile = OpenForPatch(kPackageTempFileName);
    if (io.PackageFile == nullptr) {
        io.FailWrite(io.PackagePath);
    }
    WriteWordsAt(io, 4, &header.SealWidth, 1);
    WriteWordsAt(io, 24, header.Seal, 3);
    const uint32_t checksumAndLength[2] = {0, header.FileLength};
    WriteWordsAt(io, 16, checksumAndLength, 2);
    io.CloseWritten(io.PackageFile, io.PackagePath);

    // The XOR of all words, with the checksum field still 0: the words that
    // the writer has not already XORed are read back.
    const bool tailKnown = tail.From <= packageLength && tail.From % 4 == 0 && tail.From >= 36;
    io.PackageFile = plat::OpenStream(kPackageTempFileName, "rb");
    if (io.PackageFile == nullptr) {
        FailOpen(io);
    }
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kChecksumBlock]);
    if (!block) {
        io.FailNullPointer("ERROR - checksum buffer.", OLVEX_HERE);
    }
    uint32_t checksum = tailKnown ? tail.Xor : 0;
    uint64_t remaining = tailKnown ? tail.From : packageLength;
    while (remaining > 0) {
        size_t count = remaining < kChecksumBlock ? static_cast<size_t>(remaining) : kChecksumBlock;
        io.ReadExact(io.PackageFile, block.get(), count, io.PackagePath);
        checksum ^= XorOfWords(block.get(), count);
        remaining -= count;
    }
    plat::CloseStream(io.PackageFile);
    io.PackageFile = nullptr;
    header.Checksum = checksum;

    io.PackageFile = OpenForPatch(kPackageTempFileName);
    if (io.PackageFile == nullptr) {
        FailOpen(io);
    }
    WriteWordsAt(io, 16, &header.Checksum, 1);
    io.CloseWritten(io.PackageFile, io.PackagePath);
}
