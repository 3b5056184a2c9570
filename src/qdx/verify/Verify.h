// The verify command's work on a package: the structural checks, then with
// a game folder the comparison with it, and the closing line "OK: ..." or
// "FAILED: <package>: <n> problems".
#pragma once

#include "qdx/common/Console.h"
#include "qdx/reader/ByteSource.h"

#include <string>

namespace qdx {

struct VerifyOptions {
    std::string GameFolder; // empty: the package alone
    std::string Campaign;   // empty: named by the package's settings file
    bool Json = false;      // one JSON document instead of the lines
};

// On a package whose source is open; shown names it in the lines.
int VerifyOf(ByteSource& source, const std::string& shown, const VerifyOptions& options,
             Console& io);

} // namespace qdx
