// The diagnostic channel: internal checks are recorded in memory and never
// shown. A fatal record ends the process with status 999.
#pragma once

#include "frontend/OwnedLock.h"
#include "frontend/SourceSite.h"

#include <cstdint>

// A DiagReport call below this level records nothing.
constexpr int32_t DiagThreshold = 1;

// Exit status of a fatal diagnostic.
constexpr int kFatalStatus = 999;

struct DiagChannel {
    OwnedLock Lock;
    char ReportText[256];   // latest DiagReport text
    char FatalText[256];    // text of a DiagFatal call
    char CurrentLine[1024]; // latest record followed by a newline
    char LastError[1024];   // copy of the current line for level 5 and fatal records
};

// The program's one channel (created at start-up, see ProgramObjects.cpp).
extern DiagChannel gDiagChannel;

void DiagReport(int32_t level, const char* sourceFile, int line, const char* format, ...)
    OLVEX_PRINTF(4, 5);
[[noreturn]] void DiagFatal(const char* sourceFile, int line, const char* format, ...)
    OLVEX_PRINTF(3, 4);

// The four-letter tag of a level, and whether a record of that level is also
// kept as the last error.
const char* DiagTag(int32_t level);
bool DiagKeepsLastError(int32_t level);

// What the channel holds now; for tests, since nothing in the tool reads it.
const DiagChannel& DiagRecorded();
