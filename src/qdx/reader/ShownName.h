// The name of a file-table entry in the lines that the commands print.
#pragma once

#include "qdx/reader/QdxFormat.h"

#include <cstdint>
#include <string>

namespace qdx {

class NameCodec;

// As shown on this host, or "entry N" when it is empty.
std::string ShownName(NameCodec& codec, const FileEntry& entry, uint32_t index);

} // namespace qdx
