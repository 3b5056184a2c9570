#include "seal/PackageSeal.h"

#include "fileio/ByteOrder.h"
#include "console/SourceSite.h"
#include "platform/Platform.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

// Both tables are (37 × n + 5) mod 96: n = 0..31 for the signature and
// n = 32..63 for the value, so they are disjoint and spread over all three words.
const uint8_t SignaturePositions[32] = {5,  42, 79, 20, 57, 94, 35, 72, 13, 50, 87,
                                        28, 65, 6,  43, 80, 21, 58, 95, 36, 73, 14,
                                        51, 88, 29, 66, 7,  44, 81, 22, 59, 0};
const uint8_t ValuePositions[32] = {37, 74, 15, 52, 89, 30, 67, 8,  45, 82, 23, 60, 1,  38, 75, 16,
                                    53, 90, 31, 68, 9,  46, 83, 24, 61, 2,  39, 76, 17, 54, 91, 32};

void SetSealBit(SealField& seal, int position, uint32_t value, int bit) {
    uint32_t mask = uint32_t{1} << (position % 32);
    uint32_t& word = seal.Words[position / 32];
    if ((value >> bit) & 1u) {
        word |= mask;
    } else {
        word &= ~mask;
    }
    seal.Used[position] = true;
}

int HighestBit(uint32_t value) {
    int highest = 0;
    for (int k = 0; k < 32; ++k) {
        if ((value >> k) & 1u) {
            highest = k;
        }
    }
    return highest;
}

SealWords ComputeSeal(uint32_t signature, uint32_t u, const std::function<uint32_t()>& filler) {
    SealField seal{};
    for (int i = 0; i < 32; ++i) {
        SetSealBit(seal, SignaturePositions[i], signature, i);
    }
    int width = HighestBit(u);
    for (int i = 0; i <= width; ++i) {
        SetSealBit(seal, ValuePositions[i], u, i);
    }
    for (int p = 0; p < kSealPositions; ++p) {
        if (!seal.Used[p]) {
            SetSealBit(seal, p, filler(), 0);
        }
    }
    return SealWords{static_cast<uint32_t>(width), {seal.Words[0], seal.Words[1], seal.Words[2]}};
}

SealWords SealFromClock(uint32_t now) {
    SealRandomSeed(static_cast<int32_t>(now));
    uint32_t u = SealRandomNext();
    return ComputeSeal(kSealSignature, u, [] { return SealRandomNext(); });
}

namespace {

// Reads of a size that stays in the processor's cache while it is XORed:
// blocks of 1 MiB measured four times slower.
constexpr size_t kChecksumBlock = size_t{128} << 10;

} // namespace

// The bytes are XORed eight at a time in four independent lanes, which the
// compiler can widen further; XOR works on each byte position alone, so
// folding the lanes' bytes at the end gives the words' XOR whatever the
// host's byte order.
uint32_t XorOfWords(const uint8_t* bytes, size_t count) {
    uint64_t lanes[4] = {0, 0, 0, 0};
    size_t n = 0;
    for (; n + 32 <= count; n += 32) {
        for (int lane = 0; lane < 4; ++lane) {
            uint64_t word;
            std::memcpy(&word, bytes + n + 8 * lane, sizeof word);
            lanes[lane] ^= word;
        }
    }
    for (; n + 8 <= count; n += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + n, sizeof word);
        lanes[0] ^= word;
    }
    const uint64_t wide = lanes[0] ^ lanes[1] ^ lanes[2] ^ lanes[3];
    uint8_t folded[8];
    std::memcpy(folded, &wide, sizeof folded);
    uint32_t sum = GetLE32(folded) ^ GetLE32(folded + 4);
    for (; n + 4 <= count; n += 4) {
        sum ^= GetLE32(bytes + n);
    }
    return sum;
}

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
    io.PackageFile = OpenForPatch(io.PackagePath);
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
    io.PackageFile = plat::OpenStream(io.PackagePath, "rb");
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

    io.PackageFile = OpenForPatch(io.PackagePath);
    if (io.PackageFile == nullptr) {
        FailOpen(io);
    }
    WriteWordsAt(io, 16, &header.Checksum, 1);
    io.CloseWritten(io.PackageFile, io.PackagePath);
}
