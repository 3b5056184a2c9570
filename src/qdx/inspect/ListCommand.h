// list: one line per packed file in file-table order; with chunks, each
// file's chunks and their packets below it; or the same entries and chunks
// as one JSON document.
#pragma once

#include "qdx/common/Console.h"
#include "qdx/reader/ByteSource.h"

#include <string>
#include <vector>

namespace qdx {

struct ListOptions {
    bool Chunks = false;            // --long
    std::vector<std::string> Names; // the selection (empty: every file)
    bool Json = false;              // one JSON document instead of the lines
};

// On a source already open; shown names the package in the lines. names
// select the files listed (reader/PackageName.h); empty, every file.
int ListOf(ByteSource& source, const std::string& shown, bool chunks,
           const std::vector<std::string>& names, Console& io);
// The same listing as one JSON document.
int ListJsonOf(ByteSource& source, const std::string& shown, bool chunks,
               const std::vector<std::string>& names, Console& io);
// On the package file at path.
int RunList(const std::string& path, const ListOptions& options, Console& io);

} // namespace qdx
