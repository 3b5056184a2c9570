#include "console/ConsolePrint.h"

#include "console/ProgressLine.h"
#include "platform/Console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// 258 characters of text, the newline and the terminator.
constexpr size_t kLineBufferSize = 260;
char gLineBuffer[kLineBufferSize];

// Whether standard output is a terminal, asked once: what standard output
// is does not change while the tool runs, and a line per file would
// otherwise ask each time.
bool StdoutIsTerminalOnce() {
    static const bool terminal = plat::StdoutIsTerminal();
    return terminal;
}

// Ends the text of len characters in the line buffer with the newline and
// writes it.
void WriteLine(size_t len) {
    gLineBuffer[len] = '\n';
    gLineBuffer[len + 1] = '\0';
    // A progress line on the terminal goes first, so that the line takes
    // its place and none of it is left standing beside the text.
    ClearStderrProgress();
    // Written as it is, never read as a format again: the bytes, or on a
    // Windows console their characters.
    plat::WriteStdoutText(gLineBuffer, len + 1);
    if (StdoutIsTerminalOnce()) {
        std::fflush(stdout);
    }
}

// Appends count bytes of text to the line buffer, which holds len
// characters, as far as the line's 258 characters go; returns the new
// length.
size_t Append(size_t len, const char* text, size_t count) {
    const size_t room = kLineBufferSize - 2 - len;
    count = count < room ? count : room;
    std::memcpy(gLineBuffer + len, text, count);
    return len + count;
}

} // namespace

void ConsolePrint(int32_t, const char*, int, const char* format, ...) {
    if (format == nullptr || format[0] == '\0') {
        return;
    }
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(gLineBuffer, kLineBufferSize - 1, format, args);
    va_end(args);
    size_t len = 0;
    if (written > 0) {
        len = static_cast<size_t>(written) < kLineBufferSize - 2 ? static_cast<size_t>(written)
                                                                 : kLineBufferSize - 2;
    }
    WriteLine(len);
}

void ConsoleError(const char* format, ...) {
    char line[1025];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    size_t len = written < 0                                      ? 0
                 : static_cast<size_t>(written) < sizeof line - 2 ? static_cast<size_t>(written)
                                                                  : sizeof line - 2;
    line[len] = '\n';
    ClearStderrProgress();
    std::fwrite(line, 1, len + 1, stderr);
    std::fflush(stderr);
}

void ConsolePrintTextNumber(const char* before, const char* text, const char* between,
                            int32_t number) {
    // The number's digits, from the last one back; its magnitude as unsigned
    // so that the most negative number has one too.
    char digits[12];
    char* first = digits + sizeof digits;
    uint32_t magnitude =
        number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
    do {
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0) {
        *--first = '-';
    }
    size_t len = Append(0, before, std::strlen(before));
    len = Append(len, text, std::strlen(text));
    len = Append(len, between, std::strlen(between));
    len = Append(len, first, static_cast<size_t>(digits + sizeof digits - first));
    WriteLine(len);
}
