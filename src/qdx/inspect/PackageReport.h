// report: the page of a package as it is: its header's facts, as info shows
// them, and its bytes by folder and file as the format lays the packets out.
#pragma once

#include "qdx/common/Console.h"
#include "qdx/common/NameCodec.h"
#include "qdx/inspect/ByteTree.h"
#include "qdx/reader/ByteSource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qdx {

// The padding that the packets of a file of that length carry: each chunk of
// at most chunkSize bytes is rounded up to the alignment.
uint64_t PaddingOf(uint64_t length, uint64_t chunkSize, uint64_t alignment);

// A package name split at its backslashes, each part as the text shows it,
// in UTF-8.
std::vector<std::string> ShownComponents(NameCodec& codec, const std::string& raw);

// The label under which the package's own records are drawn.
extern const char* const kRecordsLabel;

// The page of the package into *html; shown names it. 0, or 3 when the
// package cannot be read.
int PackageReportOf(ByteSource& source, const std::string& shown, Console& io, std::string* html);

// Writes the page of the package to output. 0, or 3 when the package cannot
// be read, 5 when the page cannot be written.
int WritePackageReport(ByteSource& source, const std::string& shown, const std::string& output,
                       Console& io);

} // namespace qdx
