// The console channel: the only output that reaches the user.
#pragma once

#include "console/SourceSite.h"

#include <cstdint>

// Detail level of the builder's console lines. Lines gated above this value
// are never printed.
constexpr int LogVerbosity = 1;

// Formats one line (at most 258 characters), appends a newline and writes it
// to standard output: the bytes, or on a Windows console their characters
// (plat::WriteStdoutText), so that names in the code page show as they are
// meant. A null or empty format writes nothing at all. The level, source
// file and line are accepted and ignored.
void ConsolePrint(int32_t level, const char* sourceFile, int line, const char* format, ...)
    OLVEX_PRINTF(4, 5);

// Formats one line (at most 1023 characters) and writes it with a newline to
// standard error, after clearing the progress line: for the line that tells
// why a run ends where standard output's lines must stay as they are.
void ConsoleError(const char* format, ...) OLVEX_PRINTF(1, 2);

// The line that ConsolePrint(level, sourceFile, line, "<before>%s<between>%d",
// text, number) writes, byte for byte, put together without a format: for
// the lines printed once per file, where formatting would cost more than
// the line's own write.
void ConsolePrintTextNumber(const char* before, const char* text, const char* between,
                            int32_t number);
