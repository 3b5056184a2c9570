#include "console/DiagChannel.h"

#include "console/ProcessExit.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The channel that records go to; see DiagChannel.
DiagChannel* gChannel = nullptr;

// Records a finished text: the current line becomes the text and a newline,
// and for some records the last error receives a copy. The tag travels with
// the record but only the text is kept.
void Record(DiagChannel& channel, const char* text, const char* /*tag*/, bool keepLastError) {
    std::snprintf(channel.CurrentLine, sizeof channel.CurrentLine, "%s\n", text);
    if (keepLastError) {
        std::memcpy(channel.LastError, channel.CurrentLine, sizeof channel.LastError);
    }
}

} // namespace

DiagChannel::DiagChannel() {
    gChannel = this;
}

DiagChannel::~DiagChannel() {
    if (gChannel == this) {
        gChannel = nullptr;
    }
}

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
    DiagChannel* channel = gChannel;
    if (channel == nullptr || level < DiagThreshold || format == nullptr || format[0] == '\0') {
        return;
    }
    channel->Lock.Enter();
    va_list args;
    va_start(args, format);
    std::vsnprintf(channel->ReportText, sizeof channel->ReportText, format, args);
    va_end(args);
    Record(*channel, channel->ReportText, DiagTag(level), DiagKeepsLastError(level));
    channel->Lock.Leave();
}

void DiagFatal(const char*, int, const char* format, ...) {
    DiagChannel* channel = gChannel;
    if (channel != nullptr) {
        channel->Lock.Enter();
        if (format == nullptr || format[0] == '\0') {
            std::snprintf(channel->FatalText, sizeof channel->FatalText, "Generic Error");
        } else {
            va_list args;
            va_start(args, format);
            std::vsnprintf(channel->FatalText, sizeof channel->FatalText, format, args);
            va_end(args);
        }
        Record(*channel, channel->FatalText, "FATL", true);
        // Released before the exit actions run: one of them destroys the lock.
        channel->Lock.Leave();
    }
    EndProcess(kFatalStatus);
}

const DiagChannel& DiagRecorded() {
    return *gChannel;
}
