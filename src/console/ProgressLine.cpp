#include "console/ProgressLine.h"

#include "platform/Console.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The longest line drawn, with the carriage returns around it; a label and a
// rate never come near it.
constexpr size_t kLineSize = 96;

size_t Clamp(int written, size_t size) {
    if (written <= 0 || size == 0) {
        return 0;
    }
    return static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size - 1;
}

} // namespace

size_t FormatRate(char* out, size_t size, uint64_t bytes, uint64_t elapsedMilliseconds) {
    if (size == 0) {
        return 0;
    }
    out[0] = '\0';
    if (elapsedMilliseconds == 0) {
        return 0;
    }
    const uint64_t perSecond = bytes <= UINT64_MAX / 1000 ? bytes * 1000 / elapsedMilliseconds
                                                          : bytes / elapsedMilliseconds * 1000;
    int written;
    if (perSecond < 1000000) {
        written = std::snprintf(out, size, "%llu kB/s",
                                static_cast<unsigned long long>(perSecond / 1000));
    } else if (perSecond < 10000000) {
        written = std::snprintf(out, size, "%llu.%llu MB/s",
                                static_cast<unsigned long long>(perSecond / 1000000),
                                static_cast<unsigned long long>(perSecond / 100000 % 10));
    } else {
        written = std::snprintf(out, size, "%llu MB/s",
                                static_cast<unsigned long long>(perSecond / 1000000));
    }
    return Clamp(written, size);
}

size_t FormatProgress(char* out, size_t size, const char* label, uint64_t done, uint64_t total,
                      uint64_t elapsedMilliseconds) {
    if (size == 0) {
        return 0;
    }
    // Rounded down: 100% means done. done < total below, so done * 100 does
    // not overflow while total * 100 does not.
    unsigned percent = 100;
    if (done < total) {
        const uint64_t share =
            total <= UINT64_MAX / 100 ? done * 100 / total : done / (total / 100);
        percent = static_cast<unsigned>(share < 99 ? share : 99);
    }
    char rate[32];
    const size_t rateLength = FormatRate(rate, sizeof rate, done, elapsedMilliseconds);
    const int written = rateLength > 0
                            ? std::snprintf(out, size, "%s %3u%%  %s", label, percent, rate)
                            : std::snprintf(out, size, "%s %3u%%", label, percent);
    return Clamp(written, size);
}

void ProgressLine::Begin(const char* label, uint64_t total) {
    Clear();
    Active = Enabled && total > 0;
    if (!Active) {
        return;
    }
    Label = label;
    Total = total;
    Done = 0;
    Calls = 0;
    NextCheck = kCheckBytes;
    Started = Sink->NowMilliseconds();
    LastDrawn = Started;
}

void ProgressLine::Check() {
    Calls = 0;
    NextCheck = Done + kCheckBytes;
    const uint64_t now = Sink->NowMilliseconds();
    if (now - LastDrawn >= Interval) {
        Draw(now);
    }
}

void ProgressLine::Draw(uint64_t now) {
    char line[kLineSize];
    line[0] = '\r';
    // One column short of the buffer, so that the padding below always fits.
    size_t length = FormatProgress(line + 1, kLineSize - 3, Label, Done, Total, now - Started) + 1;
    // Spaces over what a longer line before left standing.
    while (length < Drawn + 1) {
        line[length++] = ' ';
    }
    const size_t columns = length - 1;
    LastDrawn = now;
    if (Put(line, length)) {
        Drawn = columns;
    }
}

void ProgressLine::Clear() {
    if (Drawn == 0) {
        return;
    }
    // Spaces rather than a terminal's erase sequence, which not every
    // console understands.
    char line[kLineSize];
    const size_t columns = Drawn < kLineSize - 2 ? Drawn : kLineSize - 2;
    line[0] = '\r';
    std::memset(line + 1, ' ', columns);
    line[columns + 1] = '\r';
    Drawn = 0;
    Put(line, columns + 2);
}

void ProgressLine::End() {
    Clear();
    Active = false;
}

bool ProgressLine::Put(const char* text, size_t count) {
    if (Sink->Write(text, count)) {
        return true;
    }
    // A terminal that cannot be written to gets no more lines; the work
    // goes on as if it had none.
    Enabled = false;
    Active = false;
    Drawn = 0;
    return false;
}

namespace {

class StandardErrorSink final : public ProgressSink {
  public:
    uint64_t NowMilliseconds() override {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
    bool Write(const char* text, size_t count) override {
        const bool written = std::fwrite(text, 1, count, stderr) == count;
        return std::fflush(stderr) == 0 && written;
    }
};

uint32_t IntervalFromEnvironment() {
    const char* text = std::getenv("OLVEX_PROGRESS_INTERVAL_MS");
    if (text == nullptr || *text < '0' || *text > '9') {
        return ProgressLine::kDefaultIntervalMilliseconds;
    }
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9' && value < 100000; ++text) {
        value = value * 10 + static_cast<uint32_t>(*text - '0');
    }
    return value;
}

ProgressLine* gStderrLine = nullptr;

// The sink is made first and goes last, so the line can still clear itself
// through it when the process ends.
struct StderrLine {
    StandardErrorSink Sink;
    ProgressLine Line;

    StderrLine() : Line(plat::StderrIsTerminal(), &Sink, IntervalFromEnvironment()) {
        gStderrLine = &Line;
    }
    ~StderrLine() {
        Line.Clear();
        gStderrLine = nullptr;
    }
    StderrLine(const StderrLine&) = delete;
    StderrLine& operator=(const StderrLine&) = delete;
};

} // namespace

ProgressLine& StderrProgress() {
    static StderrLine line;
    return line.Line;
}

void ClearStderrProgress() {
    if (gStderrLine != nullptr) {
        gStderrLine->Clear();
    }
}
