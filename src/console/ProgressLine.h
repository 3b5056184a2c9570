// A progress line on standard error for the long byte-moving steps of both
// tools (the packer's staging and layout, the companion's verify and
// extract): the share of the step's bytes done and the rate, redrawn in
// place with a carriage return a few times a second, and only when standard
// error is a terminal. Every line either tool prints clears it first, so
// standard output's lines stay exactly as they are; the next due redraw
// brings it back.
//
// The line itself (ProgressLine) knows no terminal and no clock: both come
// through a ProgressSink, so that tests drive it with their own. Nothing here
// allocates, and a write that fails only turns the line off.
#pragma once

#include <cstddef>
#include <cstdint>

// Where a progress line goes and what time it is.
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    // Milliseconds on a clock that never goes back.
    virtual uint64_t NowMilliseconds() = 0;
    // Writes the bytes; false when they could not be written.
    virtual bool Write(const char* text, size_t count) = 0;
};

// "Staging  42%  310 MB/s": the label, the percent of total that done is
// (rounded down, so 100% only once everything is done) and, once some time
// has passed, the rate. Returns the text's length; the text is cut to fit
// size bytes with its terminator.
size_t FormatProgress(char* out, size_t size, const char* label, uint64_t done, uint64_t total,
                      uint64_t elapsedMilliseconds);

// "850 kB/s", "4.2 MB/s", "310 MB/s" (decimal units, rounded down); empty
// when no time has passed. Returns the text's length.
size_t FormatRate(char* out, size_t size, uint64_t bytes, uint64_t elapsedMilliseconds);

class ProgressLine {
  public:
    // The clock is read after this many bytes or calls of Advance, whichever
    // comes first, so that the copy loops pay no clock read per block.
    static constexpr uint64_t kCheckBytes = uint64_t{1} << 20;
    static constexpr uint32_t kCheckCalls = 32;
    static constexpr uint32_t kDefaultIntervalMilliseconds = 250;

    // enabled: whether standard error is a terminal; a line that is not
    // enabled never writes. A sink is needed only when it is.
    ProgressLine(bool enabled, ProgressSink* sink,
                 uint32_t intervalMilliseconds = kDefaultIntervalMilliseconds)
        : Enabled(enabled && sink != nullptr), Sink(sink), Interval(intervalMilliseconds) {}
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Starts a step of total bytes. The first drawing comes one interval
    // later, so a short step shows nothing.
    void Begin(const char* label, uint64_t total);
    // Counts bytes done in the current step.
    void Advance(uint64_t bytes) {
        if (!Active) {
            return;
        }
        Done += bytes;
        if (Done >= NextCheck || ++Calls >= kCheckCalls) {
            Check();
        }
    }
    // Erases the line if it is shown; the step goes on.
    void Clear();
    // Ends the step and erases the line.
    void End();

    bool Shown() const { return Drawn > 0; }

  private:
    void Check();
    void Draw(uint64_t now);
    bool Put(const char* text, size_t count);

    bool Enabled;
    ProgressSink* const Sink;
    const uint32_t Interval;
    bool Active = false;
    const char* Label = "";
    uint64_t Total = 0;
    uint64_t Done = 0;
    uint64_t NextCheck = 0;
    uint32_t Calls = 0;
    uint64_t Started = 0;
    uint64_t LastDrawn = 0;
    size_t Drawn = 0; // columns of the line on the terminal now, 0 when none
};

// The process's progress line on standard error, made at its first use: it
// asks once whether standard error is a terminal. OLVEX_PROGRESS_INTERVAL_MS
// sets the time between redraws in milliseconds, so that the tests see a
// redraw in a short run; nothing else reads it.
ProgressLine& StderrProgress();
// Clears the process's line if it has been made and is shown; for every
// line printed, and for the end of the process, also one that ends by an
// exception.
void ClearStderrProgress();
