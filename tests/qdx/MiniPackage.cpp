/*
 * Builds whole packages in memory as byte strings and offers the means to find, read and change
 * numbers in them. MakePackage lays out a 116-byte header, the file, chunk and packet tables and
 * the header copies, then appends the contents on 2048-byte boundaries and seals the result. The
 * lookup functions read table offsets and counts back from the header, so they follow whatever a
 * test has written there. A test that changes a package with PutLE has to call FixChecksum
 * afterwards if the checksum is to hold again.
 */
#include "qdx/MiniPackage.h"

#include <algorithm>

namespace qdxtest {

namespace {

// The most content bytes one chunk holds; a file of 12000000 bytes becomes chunks of 5000000,
// 5000000 and 2000000.
constexpr uint32_t kChunk = 5000000;

// Rounds up to a multiple of 2048 and leaves exact multiples alone: 1 gives 2048, 2048 stays, 2049
// gives 4096.
size_t Align(size_t offset) {
    return (offset + 2047) / 2048 * 2048;
}

// Letters are raised to upper case and a colon counts as a slash, so names that differ only in
// these ways hash alike. Bytes above 0x7F pass unchanged.
uint32_t Mapped(unsigned char c) {
    if (c == ':') {
        return '/';
    }
    return c >= 'a' && c <= 'z' ? c - 32u : c;
}

// Positions 0 to 95 cover bytes 24 to 35, lowest bit first: position 42 is bit 2 of byte 29. The
// bit is cleared as well as set, so earlier contents do not matter.
void SetBit(std::string& p, int position, uint32_t bit) {
    size_t byte = 24 + static_cast<size_t>(position / 8);
    unsigned char mask = static_cast<unsigned char>(1u << (position % 8));
    unsigned char value = static_cast<unsigned char>(p[byte]);
    p[byte] = static_cast<char>(bit != 0 ? value | mask : value & ~mask);
}

} // namespace

// The first character seeds the hash and each later one is multiplied by the hash so far, shifted
// right by 4. For "AB" the seed is 65 * 256 = 16640, then 16640 + 0 + 66 * 1040 = 85280. Sums wrap
// at 32 bits.
uint32_t TestHash(const std::string& name) {
    if (name.empty()) {
        return 0;
    }
    uint32_t h = Mapped(static_cast<unsigned char>(name[0])) << 8;
    for (size_t k = 1; k < name.size(); ++k) {
        h = h + static_cast<uint32_t>(k - 1) +
            Mapped(static_cast<unsigned char>(name[k])) * (h >> 4);
    }
    return h;
}

std::string Le32(uint32_t value) {
    std::string bytes(4, '\0');
    for (int n = 0; n < 4; ++n) {
        bytes[static_cast<size_t>(n)] = static_cast<char>(value >> (8 * n));
    }
    return bytes;
}

std::string Be32(uint32_t value) {
    std::string bytes(4, '\0');
    for (int n = 0; n < 4; ++n) {
        bytes[static_cast<size_t>(n)] = static_cast<char>(value >> (24 - 8 * n));
    }
    return bytes;
}

std::string TestSound() {
    // The length is given because the block contains zero bytes, at which a plain C string would
    // end.
    std::string fmt("\x01\x00\x02\x00\x44\xAC\x00\x00\x10\xB1\x02\x00\x04\x00\x10\x00", 16);
    std::string body = "WAVEfmt " + Le32(16) + fmt + "data" + Le32(8) + "soundsss";
    return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
}

std::string TestSoundCopy() {
    // The size field holds 36, the length of the whole copy, whereas TestSound counts only what
    // follows its first 8 bytes. The format block sits at 20 in the sound: 12 bytes of form
    // header, then 8 of chunk header.
    return "RIFF" + Le32(36) + "WAVEfmt " + Le32(16) + TestSound().substr(20, 16);
}

std::string TestSprite() {
    std::string hedr(40, '\0');
    for (size_t n = 0; n < hedr.size(); ++n) {
        // Each byte differs from the others, so a copy that is shifted or cut shows up in a
        // comparison.
        hedr[n] = static_cast<char>(0xA0 + n);
    }
    std::string body = "QDARHEDR" + Be32(40) + hedr + "BODY" + Be32(4) + "pixl";
    return "FORM" + Be32(static_cast<uint32_t>(body.size())) + body;
}

std::string TestSpriteCopy() {
    // 12 bytes of form header, 8 of chunk header and the 40 of HEDR make 60. The FORM size stays
    // 64, that of the full sprite.
    return TestSprite().substr(0, 60);
}

uint32_t GetLE(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

void PutLE(std::string& b, size_t at, uint32_t value) {
    b.replace(at, 4, Le32(value));
}

void FixChecksum(std::string& p) {
    // The old checksum must not enter the new sum. With the field at zero, the XOR of the other
    // words is the value that brings the total to zero.
    PutLE(p, 16, 0);
    uint32_t sum = 0;
    for (size_t k = 0; k + 4 <= p.size(); k += 4) {
        sum ^= GetLE(p, k);
    }
    PutLE(p, 16, sum);
}

size_t ChunkEntryAt(const std::string& p, size_t index) {
    return GetLE(p, 68) + 20 * index;
}

size_t PacketEntryAt(const std::string& p, size_t index) {
    return GetLE(p, 76) + 8 * index;
}

size_t DataBaseOf(const std::string& p) {
    // 28 is one chunk entry of 20 bytes plus one packet entry of 8, which holds because
    // MakePackage writes one packet for each chunk. The length of the header copies is at 100.
    return Align(116 + 104 * GetLE(p, 64) + 28 * size_t{GetLE(p, 72)} + GetLE(p, 100));
}

size_t EntryIndexOf(const std::string& p, const std::string& name) {
    const size_t count = GetLE(p, 64);
    // The count comes from the package and may have been damaged by a test, so the loop also stops
    // where an entry would pass the end.
    for (size_t i = 0; i < count && FileEntryAt(i) + 104 <= p.size(); ++i) {
        // The comparison takes in the closing zero byte, so a name does not match a longer one
        // that starts with it.
        if (p.compare(FileEntryAt(i), name.size() + 1, name.c_str(), name.size() + 1) == 0) {
            return i;
        }
    }
    return count;
}

bool SameOutsideSeal(const std::string& a, const std::string& b) {
    // Strings shorter than 36 bytes count as different even when equal, since they cannot hold the
    // seal fields.
    if (a.size() != b.size() || a.size() < 36) {
        return false;
    }
    return a.compare(0, 4, b, 0, 4) == 0 && a.compare(8, 8, b, 8, 8) == 0 &&
           a.compare(36, std::string::npos, b, 36, std::string::npos) == 0;
}

std::string MakePackage(const std::vector<MiniFile>& given, bool inOrder) {
    std::vector<MiniFile> files = given;
    if (inOrder) {
        std::stable_sort(files.begin(), files.end(), [](const MiniFile& a, const MiniFile& b) {
            return TestHash(a.Name) < TestHash(b.Name);
        });
    }
    size_t chunks = 0;
    size_t blob = 0;
    for (const MiniFile& f : files) {
        // Rounds up: 5000001 bytes take two chunks, and an empty file takes none.
        chunks += (f.Bytes.size() + kChunk - 1) / kChunk;
        blob += f.Header.size();
    }
    const size_t fileTable = 116;
    const size_t chunkTable = fileTable + 104 * files.size();
    const size_t packetTable = chunkTable + 20 * chunks;
    const size_t tablesEnd = packetTable + 8 * chunks;
    const size_t base = Align(tablesEnd + blob);

    std::string p(base, '\0');
    // These 29 words fill the 116 bytes up to the file table. Those of the seal stay zero until
    // the end, when everything they depend on is in place.
    const uint32_t fields[] = {0x0001000F,
                               0,
                               0xFA7E843F,
                               1020004,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               116,
                               0,
                               116,
                               static_cast<uint32_t>(files.size()),
                               static_cast<uint32_t>(chunkTable),
                               static_cast<uint32_t>(chunks),
                               static_cast<uint32_t>(packetTable),
                               static_cast<uint32_t>(chunks),
                               0,
                               0,
                               0,
                               static_cast<uint32_t>(blob > 0 ? tablesEnd : 0),
                               static_cast<uint32_t>(blob),
                               0,
                               0,
                               0};
    for (size_t k = 0; k < sizeof fields / sizeof fields[0]; ++k) {
        PutLE(p, 4 * k, fields[k]);
    }
    p[36] = 'H';
    p[37] = 'R';

    size_t chunk = 0;
    size_t blobAt = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const MiniFile& f = files[i];
        // Cut to 79 so that at least one zero byte closes the 80-byte field; the hash below is
        // still taken over the full name.
        std::string entry = f.Name.substr(0, 79);
        entry.resize(80, '\0');
        const uint32_t count = static_cast<uint32_t>((f.Bytes.size() + kChunk - 1) / kChunk);
        entry += Le32(TestHash(f.Name)) + Le32(static_cast<uint32_t>(f.Bytes.size())) +
                 Le32(count) + Le32(static_cast<uint32_t>(chunk)) +
                 Le32(f.Header.empty() ? 0 : static_cast<uint32_t>(blobAt)) +
                 Le32(static_cast<uint32_t>(f.Header.size()));
        p.replace(fileTable + 104 * i, 104, entry);
        // k starts again with each file, while chunk runs on through the package and serves as the
        // index into both tables.
        for (uint32_t k = 0; k < count; ++k, ++chunk) {
            const size_t start = size_t{k} * kChunk;
            const size_t end = std::min(start + kChunk, f.Bytes.size());
            const size_t at = p.size();
            p += f.Bytes.substr(start, end - start);
            p.resize(Align(p.size()), '\0');
            // Start and end are offsets within the file, end excluded; the packet entry below
            // gives the same span as offsets within the package.
            p.replace(chunkTable + 20 * chunk, 20,
                      Le32(0) + Le32(static_cast<uint32_t>(start)) +
                          Le32(static_cast<uint32_t>(end)) + Le32(1) +
                          Le32(static_cast<uint32_t>(chunk)));
            p.replace(packetTable + 8 * chunk, 8,
                      Le32(static_cast<uint32_t>(at)) +
                          Le32(static_cast<uint32_t>(at + end - start)));
        }
        p.replace(tablesEnd + blobAt, f.Header.size(), f.Header);
        blobAt += f.Header.size();
    }

    // The seal: the signature, the value 0x2345 (width 13), filler bits 0.
    const uint32_t value = 0x2345;
    const uint32_t width = 13;
    // 37 and 96 share no factor, so the steps land on different bits: 5, 42, 79, 20 and so on. The
    // 32 signature bits and the 14 value bits thus never overwrite each other.
    for (int i = 0; i < 32; ++i) {
        SetBit(p, (37 * i + 5) % 96, (0x9E3D51A7u >> i) & 1u);
    }
    // The bound is inclusive because width is the index of the highest set bit: 0x2345 lies
    // between 2^13 and 2^14 and needs 14 bits.
    for (int i = 0; i <= static_cast<int>(width); ++i) {
        SetBit(p, (37 * (i + 32) + 5) % 96, (value >> i) & 1u);
    }
    PutLE(p, 4, width);
    PutLE(p, 20, static_cast<uint32_t>(p.size()));
    // Comes last, as the checksum covers every word, including the width and the package size just
    // stored.
    FixChecksum(p);
    return p;
}

} // namespace qdxtest
