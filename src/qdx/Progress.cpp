/*
 * Draws a one-line progress bar for work of at least kLargeWork. Start resets the counts, Advance
 * redraws when the whole percentage changes, and Finish wipes the line.
 */
#include "qdx/Progress.h"

namespace qdx {

void Progress::Start(const char* what, uint64_t total) {
    Active = Enabled && Out != nullptr && total >= kLargeWork;
    What = what;
    Total = total;
    Done = 0;
    // No real percentage equals -1, so Advance(0) draws the empty bar at once.
    Percent = -1;
    Advance(0);
}

void Progress::Advance(uint64_t done) {
    if (!Active) {
        return;
    }
    Done += done;
    // Testing Done first also avoids dividing by a Total of 0.
    int percent = static_cast<int>(Done >= Total ? 100 : Done * 100 / Total);
    // After Clear the bar is drawn again even at an unchanged percentage.
    if (percent != Percent || !Shown) {
        Percent = percent;
        Draw();
    }
}

void Progress::Draw() {
    constexpr int kWidth = 40;
    char bar[kWidth + 1];
    // Rounds down: 37 percent fills 14 of 40 places.
    int filled = Percent * kWidth / 100;
    for (int k = 0; k < kWidth; ++k) {
        bar[k] = k < filled ? '#' : '.';
    }
    bar[kWidth] = '\0';
    std::fprintf(Out, "\r%s [%s] %3d%% ", What, bar, Percent);
    std::fflush(Out);
    Shown = true;
}

void Progress::Clear() {
    if (Shown) {
        std::fprintf(Out, "\r\x1b[K");
        std::fflush(Out);
        Shown = false;
    }
}

void Progress::Finish() {
    Clear();
    Active = false;
}

} // namespace qdx
