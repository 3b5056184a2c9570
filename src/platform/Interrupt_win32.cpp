// Interrupts on Windows: the console runs its control handlers on a thread
// of their own. While held, the handler notes the event and then waits: the
// main thread closes and removes the build's files at its next safe point
// (an open file cannot be deleted, so the handler cannot do it) and ends the
// process. After a close event the system ends the process as soon as the
// handler returns, hence the wait.
#include "platform/Interrupt.h"

#include "platform/Console.h"

#include <windows.h>

#include <cstdio>

namespace plat {

namespace {

// The event noted plus 1, 0 for none; and whether the hold is on. Both are
// shared with the handler's thread and touched only through interlocked
// calls.
volatile LONG gPending = 0;
volatile LONG gHolding = 0;

BOOL WINAPI OnControlEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    NoteInterrupt(static_cast<int>(event) + 1);
    if (InterlockedCompareExchange(&gHolding, 0, 0) == 0) {
        return FALSE; // not held: the default handling ends the process
    }
    for (;;) {
        Sleep(INFINITE); // the main thread ends the process
    }
}

} // namespace

void HoldInterrupts() {
    InterlockedExchange(&gPending, 0);
    InterlockedExchange(&gHolding, 1);
    // A process started with Ctrl+C disabled does not see that event in any
    // handler, so it stays ignored.
    SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

int PendingInterrupt() {
    return static_cast<int>(InterlockedCompareExchange(&gPending, 0, 0));
}

void NoteInterrupt(int request) {
    InterlockedCompareExchange(&gPending, static_cast<LONG>(request), 0);
}

int KeyboardInterrupt() {
    return CTRL_C_EVENT + 1;
}

void EndByInterrupt(int) {
    std::fflush(stdout);
    // What went to the console's pipe is shown before the process ends.
    EndConsoleText();
    // What the system's own handling of every control event exits with.
    static_assert(STATUS_CONTROL_C_EXIT == kInterruptStatusWindows);
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

void ReleaseInterrupts() {
    // The handler notes its event before it looks at the hold, so an event
    // that finds the hold on is seen here.
    InterlockedExchange(&gHolding, 0);
    SetConsoleCtrlHandler(OnControlEvent, FALSE);
    int pending = PendingInterrupt();
    if (pending != 0) {
        EndByInterrupt(pending);
    }
}

} // namespace plat
