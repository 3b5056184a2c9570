// cat: one packed file's bytes, unchanged, on standard output.
#pragma once

#include "qdx/common/Console.h"
#include "qdx/reader/ByteSource.h"

#include <string>

namespace qdx {

// On a source already open; shown names the package in the lines, name is
// the packed file as the user gave it.
int CatOf(ByteSource& source, const std::string& shown, const std::string& name, Console& io);
// On the package file at path.
int RunCat(const std::string& path, const std::string& name, Console& io);

} // namespace qdx
