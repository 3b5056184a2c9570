// Where a command of Olvex_qdx writes: its results on Out, what stops it on
// Err, the progress line that other output clears first, and the code page
// that names in packages are shown in.
#pragma once

#include "console/ProgressLine.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qdx {

class NameCodec;

struct Console {
    FILE* Out;
    FILE* Err;
    ProgressLine* Bar;
    NameCodec* Codec;
    // --human: sizes in the text as 1.2 MB in place of 1,234,567 bytes.
    bool HumanSizes = false;

    // A size as the text shows it (SizeText in qdx/common/TextFormat.h).
    std::string Size(uint64_t bytes) const;

    // One line "Olvex_qdx: <text>" on Err, the progress line cleared first.
    void Error(std::string_view text) const;
    // Tells that Out did not take what was written to it; returns the
    // status for that.
    int OutputNotWritten() const;
    // Tells that the game folder cannot be read, and why: the reason given,
    // or else the system's for the folder call that just failed (memory
    // that ran out is thrown as std::bad_alloc instead). Returns the status
    // for it.
    int GameFolderUnreadable(const std::string& folder, std::string_view why = {}) const;
};

} // namespace qdx
