// diff: what changed between two packages, as lines ("added: ...",
// "changed: ...") closed by a line of counts, or as one JSON document. The
// status is that of diff(1): 0 the same contents, 1 differences, and the
// companion's own for a package that cannot be read, memory that runs out
// and output that cannot be written.
#pragma once

#include "qdx/common/Console.h"
#include "qdx/reader/ByteSource.h"

#include <string>
#include <vector>

namespace qdx {

struct DiffOptions {
    std::string Old;                // the older package's path
    std::string New;                // the newer package's path
    std::vector<std::string> Names; // the selection (empty: every file, and the header)
    bool Json = false;              // one JSON document instead of the lines
};

// On packages whose sources are open; options.Old and options.New name
// them in the lines.
int DiffOf(ByteSource& oldSource, ByteSource& newSource, const DiffOptions& options, Console& io);
// On the package files that options name.
int RunDiff(const DiffOptions& options, Console& io);

} // namespace qdx
