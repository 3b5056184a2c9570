// cat: one packed file's bytes, unchanged, on standard output.
#pragma once

#include "qdx/cli/Command.h"
#include "qdx/reader/ByteSource.h"

#include <string>

namespace qdx {

// On a source already open; shown names the package in the lines, name is
// the packed file as the user gave it.
int CatOf(ByteSource& source, const std::string& shown, const std::string& name, Console& io);
// On the package file that the command line names.
int RunCat(const Arguments& args, Console& io);

} // namespace qdx
