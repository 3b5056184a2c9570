// The statuses that Olvex_qdx ends with (the README tables them).
#pragma once

namespace qdx {

enum ExitStatus : int {
    kStatusOk = 0,
    kStatusProblems = 1,     // verify found problems; a file was refused, not written or not found
    kStatusUsage = 2,        // the command line (or OLVEX_CODEPAGE) is wrong
    kStatusUnreadable = 3,   // the package cannot be opened or read as a package
    kStatusNoGameFolder = 4, // verify's game folder cannot be read
    kStatusCannotWrite = 5,  // extract's folder or the standard output cannot be written
    kStatusNoMemory = 6,     // memory ran out, wherever it was needed
};

} // namespace qdx
