#include "console/ConsolePrint.h"

#include "console/ProgressLine.h"
#include "platform/Platform.h"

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
    gLineBuffer[len] = '\n';
    gLineBuffer[len + 1] = '\0';
    // A progress line on the terminal goes first, so that the line takes
    // its place and none of it is left standing beside the text.
    ClearBuildProgress();
    // Written as bytes: the text is never read as a format again.
    std::fwrite(gLineBuffer, 1, len + 1, stdout);
    if (StdoutIsTerminalOnce()) {
        std::fflush(stdout);
    }
}
