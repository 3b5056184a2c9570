// Where a command of Olvex_qdx writes: its results on Out, what stops it on
// Err, the progress line that other output clears first, and the code page
// that names in packages are shown in.
#pragma once

#include "console/ProgressLine.h"

#include <cstdio>
#include <string>

namespace qdx {

class NameCodec;

struct Console {
    FILE* Out;
    FILE* Err;
    ProgressLine* Bar;
    NameCodec* Codec;

    // One line "Olvex_qdx: <text>" on Err, the progress line cleared first.
    void Error(const std::string& text) const;
};

} // namespace qdx
