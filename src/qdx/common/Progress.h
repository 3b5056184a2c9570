// A progress bar on a terminal for long work: drawn on one line that it
// rewrites, and only when it was enabled (the stream is a terminal) and the
// work is large. Other output clears it first.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qdx {

class Progress {
  public:
    // Work below this many bytes gets no bar.
    static constexpr uint64_t kLargeWork = 8u << 20;

    Progress(FILE* terminal, bool enabled) : Out(terminal), Enabled(enabled) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() { Clear(); }

    void Start(const char* what, uint64_t total);
    void Advance(uint64_t done);
    // Erases the bar's line, so that a line can be printed in its place; the
    // next Advance draws it again.
    void Clear();
    void Finish();

  private:
    void Draw();

    FILE* Out;
    bool Enabled;
    bool Active = false;
    bool Shown = false;
    const char* What = "";
    uint64_t Total = 0;
    uint64_t Done = 0;
    int Percent = -1;
    int Drawn = 0; // characters of the bar's line
};

} // namespace qdx
