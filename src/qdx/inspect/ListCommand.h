// list: one line per packed file in file-table order; with chunks, each
// file's chunks and their packets below it.
#pragma once

#include "qdx/cli/Command.h"
#include "qdx/reader/ByteSource.h"

#include <string>
#include <vector>

namespace qdx {

// On a source already open; shown names the package in the lines. names
// select the files listed (reader/NameSelect.h); empty, every file.
int ListOf(ByteSource& source, const std::string& shown, bool chunks,
           const std::vector<std::string>& names, Console& io);
// On the package file that the command line names.
int RunList(const Arguments& args, Console& io);

} // namespace qdx
