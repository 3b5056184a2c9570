// The verify command: the structural checks of a package, then with a game
// folder the comparison with it. The problems are told as they are found;
// the result closes with the line "OK: ..." or "FAILED: <package>: <n>
// problems", or is told as one JSON document instead.
#pragma once

#include "qdx/common/Console.h"
#include "qdx/reader/ByteSource.h"

#include <string>

namespace qdx {

struct VerifyOptions {
    std::string GameFolder; // empty: the package alone
    std::string Campaign;   // empty: named by the package's settings file
    bool Json = false;      // one JSON document instead of the lines
    unsigned Jobs = 0;      // workers reading the game folder's files; 0: the default
};

// On a package whose source is open; shown names it in the lines.
int VerifyOf(ByteSource& source, const std::string& shown, const VerifyOptions& options,
             Console& io);
// On the package file at path.
int RunVerify(const std::string& path, const VerifyOptions& options, Console& io);

} // namespace qdx
