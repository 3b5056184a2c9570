// The statuses that Olvex_qdx ends with (the README tables them).
#pragma once

#include "platform/Interrupt.h"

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

// extract ended by Ctrl+C, a closed terminal or a kill request: 128 plus the
// signal's number on Linux (130 for Ctrl+C), 0xC000013A on Windows.
constexpr int kStatusInterruptedBase = plat::kInterruptStatusBase;
constexpr unsigned long kStatusInterruptedWindows = plat::kInterruptStatusWindows;

} // namespace qdx
