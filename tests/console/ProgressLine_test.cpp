/*
 * Checks the progress display in two layers: the functions that format percent and rate into a
 * buffer, and the ProgressLine that decides when such a text is drawn, padded or cleared.
 * ProgressLine gets its time and its output through one ProgressSink, so FakeTerminal can set the
 * clock by hand and record what was sent. A step runs from Begin through Advance calls to End;
 * Clear may come in between, and a new Begin or the destructor also removes what is shown.
 */
#include "console/ProgressLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string Progress(const char* label, uint64_t done, uint64_t total, uint64_t milliseconds) {
    char text[64];
    // The returned length must be that of the text actually stored, without the terminator.
    size_t length = FormatProgress(text, sizeof text, label, done, total, milliseconds);
    EXPECT_EQ(length, std::string(text).size());
    return text;
}

std::string Rate(uint64_t bytes, uint64_t milliseconds) {
    char text[32];
    size_t length = FormatRate(text, sizeof text, bytes, milliseconds);
    EXPECT_EQ(length, std::string(text).size());
    return text;
}

TEST(ProgressLineFormat, PercentIsRoundedDownAndReaches100OnlyWhenDone) {
    struct Case {
        uint64_t Done, Total;
        const char* Expected;
    };
    // The number is padded to three places, so the text keeps its width from 0% to 100%. Work
    // beyond the total, as in 1200 of 1000, still shows 100%.
    const Case cases[] = {
        {0, 1000, "Staging   0%"},
        {9, 1000, "Staging   0%"},
        {2, 3, "Staging  66%"},
        {999, 1000, "Staging  99%"},
        {4294967295u, 4294967296u, "Staging  99%"},
        {1000, 1000, "Staging 100%"},
        {1200, 1000, "Staging 100%"},
        // Totals whose hundredfold does not fit 64 bits.
        {UINT64_MAX / 2, UINT64_MAX, "Staging  50%"},
        {UINT64_MAX - 1, UINT64_MAX, "Staging  99%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Progress("Staging", c.Done, c.Total, 0), c.Expected)
            << c.Done << " of " << c.Total;
    }
}

TEST(ProgressLineFormat, RateInDecimalUnitsRoundedDown) {
    struct Case {
        uint64_t Bytes, Milliseconds;
        const char* Expected;
    };
    // Below 1 MB/s the rate is in whole kB/s, from there to below 10 MB/s it has one decimal, and
    // above that it is in whole MB/s. For example, 77500000 bytes in 250 ms are 310000000 bytes a
    // second, shown as 310 MB/s.
    const Case cases[] = {
        {123456, 0, ""}, // no time yet: no rate
        {999, 1000, "0 kB/s"},
        {850000, 1000, "850 kB/s"},
        {999999, 1000, "999 kB/s"},
        {1000000, 1000, "1.0 MB/s"},
        {4299999, 1000, "4.2 MB/s"},
        {9999999, 1000, "9.9 MB/s"},
        {10000000, 1000, "10 MB/s"},
        {77500000, 250, "310 MB/s"},
        {4294967295u, 1500, "2863 MB/s"},
        // Bytes whose thousandfold does not fit 64 bits.
        {UINT64_MAX, 1000000000, "18446744 MB/s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rate(c.Bytes, c.Milliseconds), c.Expected)
            << c.Bytes << " bytes in " << c.Milliseconds << " ms";
    }
    EXPECT_EQ(Progress("Laying out", 310000000, 1000000000, 1000), "Laying out  31%  310 MB/s");
}

TEST(ProgressLineFormat, CutToTheBuffer) {
    char text[8];
    // Eight bytes hold seven characters and the terminator, and the result is the length kept, not
    // the length the full text would have had.
    EXPECT_EQ(FormatProgress(text, sizeof text, "Laying out", 1, 2, 1000), 7u);
    EXPECT_STREQ(text, "Laying ");
    EXPECT_EQ(FormatRate(text, 4, 310000000, 1000), 3u);
    EXPECT_STREQ(text, "310");
}

// A clock that the test sets and a terminal that keeps what it is sent.
class FakeTerminal final : public ProgressSink {
  public:
    uint64_t NowMilliseconds() override {
        // Counted so that a test can tell how seldom the line asks for the time.
        ++ClockReads;
        return Now;
    }
    bool Write(const char* text, size_t count) override {
        // Counted before the Broken check, so a failed attempt is seen too.
        ++Writes;
        if (Broken) {
            return false;
        }
        Sent.append(text, count);
        return true;
    }
    // What was sent since the last call.
    std::string Take() {
        std::string sent;
        sent.swap(Sent);
        return sent;
    }

    uint64_t Now = 1000;
    int ClockReads = 0;
    int Writes = 0;
    bool Broken = false;
    std::string Sent;
};

// Built in place rather than as a sum of strings, which mingw's warning
// about overlapping copies misreads.
std::string Cleared(size_t columns) {
    // A carriage return, spaces over the old text, and another carriage return that leaves the
    // cursor at the start of the line for whatever is printed next.
    std::string cleared(columns + 2, ' ');
    cleared.front() = '\r';
    cleared.back() = '\r';
    return cleared;
}

// Each Advance by at least this much reads the clock, so the tests using it depend on the interval
// alone. The expected rates require it to be 1048576 bytes.
constexpr uint64_t kMiB = ProgressLine::kCheckBytes;

TEST(ProgressLine, DrawsAtMostOncePerIntervalAndClearsBeforeOtherLines) {
    FakeTerminal terminal;
    ProgressLine line(true, &terminal, 250);
    line.Begin("Staging", 100 * kMiB);
    line.Advance(10 * kMiB);
    EXPECT_EQ(terminal.Take(), "") << "a step shorter than the interval shows nothing";

    terminal.Now += 250;
    line.Advance(10 * kMiB);
    // 20 MiB in a quarter of a second.
    EXPECT_EQ(terminal.Take(), "\rStaging  20%  83 MB/s");
    EXPECT_TRUE(line.Shown());

    terminal.Now += 249;
    line.Advance(10 * kMiB);
    EXPECT_EQ(terminal.Take(), "") << "within the interval of the last drawing";
    terminal.Now += 1;
    line.Advance(kMiB);
    // The rate is the mean since Begin, not since the last drawing: 31 MiB in 500 ms are 65011712
    // bytes a second.
    EXPECT_EQ(terminal.Take(), "\rStaging  31%  65 MB/s");

    // A console line is about to be printed.
    line.Clear();
    EXPECT_EQ(terminal.Take(), Cleared(21));
    EXPECT_FALSE(line.Shown());
    line.Clear();
    EXPECT_EQ(terminal.Take(), "") << "nothing to clear twice";

    // The step goes on and is drawn again at the next due time; a shorter
    // text is padded over what the longer one left.
    terminal.Now += 9500;
    // 32 MiB in 10000 ms give 3.3 MB/s: the time and bytes from before the clearing still count.
    line.Advance(kMiB);
    EXPECT_EQ(terminal.Take(), "\rStaging  32%  3.3 MB/s");
    terminal.Now += 40000;
    line.Advance(kMiB);
    EXPECT_EQ(terminal.Take(), "\rStaging  33%  692 kB/s");
    line.End();
    EXPECT_EQ(terminal.Take(), Cleared(22));

    // After the end nothing moves the line.
    terminal.Now += 1000;
    line.Advance(kMiB);
    line.Clear();
    EXPECT_EQ(terminal.Take(), "");
}

TEST(ProgressLine, ShorterTextIsPaddedOverTheLongerOne) {
    FakeTerminal terminal;
    ProgressLine line(true, &terminal, 0);
    line.Begin("Laying out", 1000 * kMiB);
    terminal.Now += 1;
    line.Advance(20 * kMiB); // 20 MiB in 1 ms
    EXPECT_EQ(terminal.Take(), "\rLaying out   2%  20971 MB/s");
    terminal.Now += 10000;
    line.Advance(kMiB);
    // The new text has 25 characters and the old one 27, hence the two spaces at the end.
    EXPECT_EQ(terminal.Take(), "\rLaying out   2%  2.2 MB/s  ");
    line.End();
    // The clearing covers 27 columns, the padding included.
    EXPECT_EQ(terminal.Take(), Cleared(27));
}

TEST(ProgressLine, ReadsTheClockOnlyEverySoManyBytesOrCalls) {
    FakeTerminal terminal;
    ProgressLine line(true, &terminal, 0);
    line.Begin("Staging", 1000 * kMiB);
    const int atBegin = terminal.ClockReads;
    // One call short of the limit, with so few bytes that the byte limit is not reached either.
    for (uint32_t n = 1; n < ProgressLine::kCheckCalls; ++n) {
        line.Advance(1);
    }
    EXPECT_EQ(terminal.ClockReads, atBegin);
    line.Advance(1);
    EXPECT_EQ(terminal.ClockReads, atBegin + 1) << "the call that makes it kCheckCalls";

    // No reading here shows that the byte count started again at the last one; with the earlier
    // single bytes added it would have passed a mebibyte.
    line.Advance(kMiB - 1);
    EXPECT_EQ(terminal.ClockReads, atBegin + 1);
    line.Advance(64);
    EXPECT_EQ(terminal.ClockReads, atBegin + 2) << "a mebibyte after the last reading";
    line.Advance(5 * kMiB);
    EXPECT_EQ(terminal.ClockReads, atBegin + 3) << "one reading for one large piece";
}

TEST(ProgressLine, WritesNothingWhereItMayNot) {
    struct Case {
        const char* Name;
        bool Terminal;
        uint64_t Total;
    };
    const Case cases[] = {
        {"standard error is not a terminal", false, 100 * kMiB},
        {"a step of no bytes", true, 0},
    };
    for (const Case& c : cases) {
        FakeTerminal terminal;
        {
            // The inner scope destroys the line before the writes are counted, so the destructor's
            // output would be noticed too.
            ProgressLine line(c.Terminal, &terminal, 0);
            line.Begin("Staging", c.Total);
            for (int n = 0; n < 10; ++n) {
                terminal.Now += 1000;
                line.Advance(10 * kMiB);
            }
            line.Clear();
            line.End();
        }
        EXPECT_EQ(terminal.Writes, 0) << c.Name;
    }
    // A terminal, but nowhere to write to.
    ProgressLine none(true, nullptr, 0);
    none.Begin("Staging", kMiB);
    none.Advance(kMiB);
    none.End();
    EXPECT_FALSE(none.Shown());
}

TEST(ProgressLine, AFailedWriteTurnsTheLineOff) {
    FakeTerminal terminal;
    ProgressLine line(true, &terminal, 0);
    line.Begin("Staging", 100 * kMiB);
    terminal.Broken = true;
    terminal.Now += 10;
    line.Advance(10 * kMiB);
    // The one write is the failed attempt itself, and since it failed nothing counts as shown.
    EXPECT_EQ(terminal.Writes, 1);
    EXPECT_FALSE(line.Shown());
    // The terminal works again from here, yet neither further progress nor a new step may try it.
    terminal.Broken = false;
    terminal.Now += 10;
    line.Advance(10 * kMiB);
    line.Begin("Laying out", 100 * kMiB);
    terminal.Now += 10;
    line.Advance(10 * kMiB);
    line.End();
    EXPECT_EQ(terminal.Writes, 1) << "no more lines once the terminal failed";
}

TEST(ProgressLine, ANewStepAndTheEndOfTheLineClearWhatIsShown) {
    FakeTerminal terminal;
    {
        ProgressLine line(true, &terminal, 0);
        line.Begin("Staging", 10 * kMiB);
        terminal.Now += 1000;
        line.Advance(10 * kMiB);
        EXPECT_EQ(terminal.Take(), "\rStaging 100%  10 MB/s");
        line.Begin("Laying out", 20 * kMiB);
        EXPECT_EQ(terminal.Take(), Cleared(21));
        terminal.Now += 1000;
        line.Advance(5 * kMiB);
        // Time and bytes start afresh with Begin: 5 MiB in 1000 ms give 5.2 MB/s, whereas counting
        // from the first step would double the time.
        EXPECT_EQ(terminal.Take(), "\rLaying out  25%  5.2 MB/s");
    }
    // End was not called, so this clearing comes from the destructor.
    EXPECT_EQ(terminal.Take(), Cleared(25)) << "the process ends with the line cleared";
}

} // namespace
