// Builds a package in-process from a hand-made catalog: the files are written
// into the current folder, catalogued in the given order, staged and laid out.
#pragma once

#include "builder/PackageBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct FixtureFile {
    std::string Path;   // a plain file name in the current folder
    std::string Bytes;  // the file's content
    std::string Name;   // stored in the package; Path when empty
    uint32_t HashId;    // taken as given, not computed
    std::string Header; // the header copy; none when empty
};

// Opens the builder's staging file and the package "T.QDX" under its
// temporary name (kPackageTempFileName) as the build does,
// catalogs the files and stages them.
void StageFixture(PackageBuilder& builder, const std::vector<FixtureFile>& files,
                  const char* code = "HR", uint32_t version = 1020004);
// StageFixture, then the layout writer; returns the package's bytes.
std::string LayOutFixture(PackageBuilder& builder, const std::vector<FixtureFile>& files,
                          const char* code = "HR", uint32_t version = 1020004);

// Reads a whole file in the current folder.
std::string ReadWhole(const std::string& path);
// A little-endian 32-bit word of a byte string.
uint32_t WordAt(const std::string& bytes, size_t offset);
// Bytes whose value depends on their offset and a seed, with no short period.
std::string Pattern(size_t size, uint32_t seed);

} // namespace testsupport
