// Interrupts on Linux: while held, SIGINT, SIGHUP and SIGTERM are noted by a
// handler that does nothing else.
#include "platform/Interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace plat {

namespace {

constexpr int kSignals[] = {SIGINT, SIGHUP, SIGTERM};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// The signal noted, 0 for none: set by the handler (and NoteInterrupt),
// reset by HoldInterrupts before the handler is in place. Atomic, as every
// thread of the process may ask for it and any may run the handler.
std::atomic<int> gPending{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only use a lock-free atomic");
// The actions in force before the hold, restored by ReleaseInterrupts.
struct sigaction gPrevious[kSignalCount];
bool gHeld[kSignalCount];

extern "C" void NoteSignal(int signal) {
    int none = 0;
    gPending.compare_exchange_strong(none, signal);
}

bool Ignored(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

} // namespace

void HoldInterrupts() {
    gPending = 0;
    struct sigaction note = {};
    note.sa_handler = NoteSignal;
    sigemptyset(&note.sa_mask);
    for (int signal : kSignals) {
        sigaddset(&note.sa_mask, signal);
    }
    // No SA_RESTART: a call blocked on a pipe or a terminal returns, so that
    // the build gets to its next safe point (or to a failure, which then
    // ends as the interrupt). Calls on files on disk are not cut short.
    note.sa_flags = 0;
    for (int n = 0; n < kSignalCount; ++n) {
        gHeld[n] = false;
        struct sigaction current;
        if (::sigaction(kSignals[n], nullptr, &current) != 0 || Ignored(current)) {
            continue;
        }
        gHeld[n] = ::sigaction(kSignals[n], &note, &gPrevious[n]) == 0;
    }
}

int PendingInterrupt() {
    return gPending;
}

void NoteInterrupt(int request) {
    NoteSignal(request);
}

int KeyboardInterrupt() {
    return SIGINT;
}

void EndByInterrupt(int request) {
    std::fflush(stdout);
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(request, &fallback, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, request);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(request);
    // Only a signal whose default action does not end the process gets here.
    ::_exit(kInterruptStatusBase + request);
}

void ReleaseInterrupts() {
    for (int n = 0; n < kSignalCount; ++n) {
        if (gHeld[n]) {
            ::sigaction(kSignals[n], &gPrevious[n], nullptr);
            gHeld[n] = false;
        }
    }
    // Read after the actions are back: a signal from here on takes its own
    // action, one before is in gPending.
    int pending = gPending;
    if (pending != 0) {
        EndByInterrupt(pending);
    }
}

} // namespace plat
