// Requests from outside to end the process: on Linux the signals of Ctrl+C
// (SIGINT), a closed terminal (SIGHUP) and a kill request (SIGTERM); on
// Windows the console's Ctrl+C, Ctrl+Break and close events (and the end of
// the session). While they are held they are only noted: the build acts on
// one at its next safe point (BuildIO::CheckInterrupt), where it removes what
// it created and then ends the process as the request would have.
//
// A signal handler can reach nothing but program-wide state, so this file's
// pair keeps the noted request and the actions in force before the hold.
#pragma once

namespace plat {

// The statuses of a process ended by a request: on Linux the signal's own
// (a shell shows 128 plus its number: 130 for Ctrl+C, 129 for a closed
// terminal, 143 for a kill request), on Windows that of a console program
// ended by Ctrl+C.
constexpr int kInterruptStatusBase = 128;
constexpr unsigned long kInterruptStatusWindows = 0xC000013Aul;

// Starts holding the requests. One that the process was started to ignore
// (nohup, a background job) stays ignored.
void HoldInterrupts();

// The request noted since HoldInterrupts, or 0 when there is none. Cheap
// enough to be asked before every block that a copy moves.
int PendingInterrupt();

// Notes a request as the handlers do (the first one noted is kept). The
// handlers call it; a test can make a request through it without a signal.
void NoteInterrupt(int request);

// The request that a test makes through NoteInterrupt: Ctrl+C.
int KeyboardInterrupt();

// Ends the process as the request would have ended it, once standard output
// is flushed: on Linux by the signal with its default action, on Windows
// with the status of a console program ended by Ctrl+C.
[[noreturn]] void EndByInterrupt(int request);

// Stops holding: a request ends the process at once again, and one noted
// during the hold ends it now (EndByInterrupt).
void ReleaseInterrupts();

} // namespace plat
