// The one way the tool ends a process.
#pragma once

// Runs the registered exit actions (the program-wide objects' destructors,
// last created first), flushes standard output and ends with the status.
[[noreturn]] void EndProcess(int status);
