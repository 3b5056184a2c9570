#include "frontend/DiagChannel.h"

#include "frontend/ProcessExit.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Records a finished text: the current line becomes the text and a newline,
// and for some records the last error receives a copy. The tag travels with
// the record but only the text is kept.
void Record(const char* text, const char* /*tag*/, bool keepLastError) {
    std::snprintf(gDiagChannel.CurrentLine, sizeof gDiagChannel.CurrentLine, "%s\n", text);
    if (keepLastError) {
        std::memcpy(gDiagChannel.LastError, gDiagChannel.CurrentLine,
                    sizeof gDiagChannel.LastError);
    }
}

} // namespace

const char* DiagTag(int32_t level) {
    switch (level) {
    case 0:
    case 1:
        return "INFO";
    case 2:
        return "DBUG";
    case 3:
        return "NOTE";
    case 6:
        return "LOGO";
    default:
        return "FATL";
    }
}

bool DiagKeepsLastError(int32_t level) {
    return level == 5;
}

void DiagReport(int32_t level, const char*, int, const char* format, ...) {
    if (level < DiagThreshold || format == nullptr || format[0] == '\0') {
        return;
    }
    gDiagChannel.Lock.Enter();
    va_list args;
    va_start(args, format);
    std::vsnprintf(gDiagChannel.ReportText, sizeof gDiagChannel.ReportText, format, args);
    va_end(args);
    Record(gDiagChannel.ReportText, DiagTag(level), DiagKeepsLastError(level));
    gDiagChannel.Lock.Leave();
}

void DiagFatal(const char*, int, const char* format, ...) {
    gDiagChannel.Lock.Enter();
    if (format == nullptr || format[0] == '\0') {
        std::snprintf(gDiagChannel.FatalText, sizeof gDiagChannel.FatalText, "Generic Error");
    } else {
        va_list args;
        va_start(args, format);
        std::vsnprintf(gDiagChannel.FatalText, sizeof gDiagChannel.FatalText, format, args);
        va_end(args);
    }
    Record(gDiagChannel.FatalText, "FATL", true);
    // Released before the exit actions run: one of them destroys the lock.
    gDiagChannel.Lock.Leave();
    EndProcess(kFatalStatus);
}

const DiagChannel& DiagRecorded() {
    return gDiagChannel;
}
