// info: the header's fields, whether the checksum holds, and the seal.
#pragma once

#include "qdx/cli/Command.h"
#include "qdx/reader/ByteSource.h"

#include <string>

namespace qdx {

// On a source already open; shown names the package in the lines.
int InfoOf(ByteSource& source, const std::string& shown, Console& io);
// The same facts as one JSON document.
int InfoJsonOf(ByteSource& source, const std::string& shown, Console& io);
// On the package file that the command line names.
int RunInfo(const Arguments& args, Console& io);

} // namespace qdx
