// The diagnostic channel: internal checks are recorded in memory and never
// shown. A fatal record ends the process with status 999.
#pragma once

#include "console/OwnedLock.h"
#include "console/PackerStatus.h"
#include "console/SourceSite.h"

#include <cstdint>

// A DiagReport call below this level records nothing.
constexpr int32_t DiagThreshold = 1;

// The program's one channel is the one made last that still exists: each
// program makes it among its program-wide objects, and every record goes to
// it. Without one, reports are dropped and a fatal record still ends the
// process.
struct DiagChannel {
    DiagChannel();
    ~DiagChannel();
    DiagChannel(const DiagChannel&) = delete;
    DiagChannel& operator=(const DiagChannel&) = delete;

    OwnedLock Lock;
    char ReportText[256] = {};   // latest DiagReport text
    char FatalText[256] = {};    // text of a DiagFatal call
    char CurrentLine[1024] = {}; // latest record followed by a newline
    char LastError[1024] = {};   // copy of the current line for level 5 and fatal records
};

void DiagReport(int32_t level, const char* sourceFile, int line, const char* format, ...)
    OLVEX_PRINTF(4, 5);
[[noreturn]] void DiagFatal(const char* sourceFile, int line, const char* format, ...)
    OLVEX_PRINTF(3, 4);

// The four-letter tag of a level, and whether a record of that level is also
// kept as the last error.
const char* DiagTag(int32_t level);
bool DiagKeepsLastError(int32_t level);

// What the program's channel holds now, while it has one; for tests, since
// nothing in the tool reads it.
const DiagChannel& DiagRecorded();
