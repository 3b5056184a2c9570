/*
 * Draws a percentage bar on one terminal line and rewrites it in place after a carriage return.
 * Start decides whether the work gets a bar at all, and Advance redraws only when the whole
 * percentage has changed or the line was cleared. Draw records how wide the line is, so that Clear
 * can blank just that much.
 */
#include "qdx/common/Progress.h"

namespace qdx {

void Progress::Start(const char* what, uint64_t total) {
    Active = Enabled && Out != nullptr && total >= kLargeWork;
    What = what;
    Total = total;
    Done = 0;
    Percent = -1;
    // Percent is -1 here, so the bar appears at 0% at once.
    Advance(0);
}

void Progress::Advance(uint64_t done) {
    if (!Active) {
        return;
    }
    Done += done;
    int percent = static_cast<int>(Done >= Total ? 100 : Done * 100 / Total);
    if (percent != Percent || !Shown) {
        Percent = percent;
        Draw();
    }
}

void Progress::Draw() {
    constexpr int kWidth = 40;
    char bar[kWidth + 1];
    int filled = Percent * kWidth / 100;
    for (int k = 0; k < kWidth; ++k) {
        bar[k] = k < filled ? '#' : '.';
    }
    bar[kWidth] = '\0';
    int width = std::fprintf(Out, "\r%s [%s] %3d%% ", What, bar, Percent);
    std::fflush(Out);
    // The leading carriage return takes no column and is not counted.
    Drawn = width > 1 ? width - 1 : 0;
    Shown = true;
}

void Progress::Clear() {
    if (Shown) {
        // Spaces over the bar rather than a terminal control sequence, which
        // not every console understands.
        std::fprintf(Out, "\r%*s\r", Drawn, "");
        std::fflush(Out);
        Shown = false;
    }
}

void Progress::Finish() {
    Clear();
    Active = false;
}

} // namespace qdx
