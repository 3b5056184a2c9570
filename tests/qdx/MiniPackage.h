// A small package writer of the tests' own, written from the format alone,
// for packages that the packer cannot make: hand-picked names, damaged
// tables, hostile counts. Packages are sealed with a fixed value, so that
// they are the same on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qdxtest {

struct MiniFile {
    std::string Name;   // as stored: code-page bytes, upper case, backslashes
    std::string Bytes;  // the content
    std::string Header; // the header copy; empty when none
};

uint32_t TestHash(const std::string& name);

// A sound file with a 16-byte format block, and a sprite whose 40-byte HEDR
// chunk comes first; with the header copies the format gives them.
std::string TestSound();
std::string TestSoundCopy();
std::string TestSprite();
std::string TestSpriteCopy();

// The files in ascending hash order (equal hashes keep their order) unless
// inOrder is false, then as given.
std::string MakePackage(const std::vector<MiniFile>& files, bool inOrder = true);

uint32_t GetLE(const std::string& bytes, size_t offset);
void PutLE(std::string& bytes, size_t offset, uint32_t value);
// Sets the checksum so that the words XOR to zero again.
void FixChecksum(std::string& package);

// Places in a package.
constexpr size_t FileEntryAt(size_t index) {
    return 116 + 104 * index;
}
size_t ChunkEntryAt(const std::string& package, size_t index);
size_t PacketEntryAt(const std::string& package, size_t index);
size_t DataBaseOf(const std::string& package);
// The file-table index of a name; the count of entries when it is not there.
size_t EntryIndexOf(const std::string& package, const std::string& name);
// Whether two packages are the same outside the seal fields (4..7, 16..35).
bool SameOutsideSeal(const std::string& a, const std::string& b);

// Byte strings with little- and big-endian numbers.
std::string Le32(uint32_t value);
std::string Be32(uint32_t value);

} // namespace qdxtest
