// list --json: the listing as one JSON document, the same entries and
// chunks that the text shows.
#pragma once

#include "qdx/common/Console.h"
#include "qdx/reader/ByteSource.h"

#include <string>
#include <vector>

namespace qdx {

int ListJsonOf(ByteSource& source, const std::string& shown, bool chunks,
               const std::vector<std::string>& names, Console& io);

} // namespace qdx
