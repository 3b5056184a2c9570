// The extract command: the packed files written under a folder with their
// folders, every name checked before anything is created for it, one line
// per file (none for a file kept with Keep) and a closing count. Several workers write files at
// once; the names are decided and the lines told in the package's order, so that what is written
// and told is the same for any number of workers. With Json the same facts are one document, told
// in the same order.
#pragma once

#include "qdx/common/Console.h"
#include "qdx/reader/ByteSource.h"

#include <string>
#include <vector>

namespace qdx {

struct ExtractOptions {
    std::string Folder;
    std::vector<std::string> Names; // empty: every file
    bool Replace = false;
    bool Keep = false; // files that exist are kept without a line, and counted
    bool Json = false; // one JSON document instead of the lines
    unsigned Jobs = 0; // workers writing files at once; 0: the default (WorkersFor)
};

// On a package whose source is open; shown names it in the lines.
int ExtractOf(ByteSource& source, const std::string& shown, const ExtractOptions& options,
              Console& io);
// On the package file at path.
int RunExtract(const std::string& path, const ExtractOptions& options, Console& io);

} // namespace qdx
