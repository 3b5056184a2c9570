// info: the header's fields, whether the checksum holds, and the seal.
#pragma once

#include "qdx/cli/Command.h"
#include "qdx/reader/ByteSource.h"

#include <string>

namespace qdx {

// On a source already open; shown names the package in the lines.
int InfoOf(ByteSource& source, const std::string& shown, Console& io);

void DefineInfo(CLI::App& command, Arguments& args);
int RunInfo(const Arguments& args, Console& io);

} // namespace qdx
