// The console: whether the standard streams are a terminal, and the wait
// for a key.
#pragma once

namespace plat {

bool StdoutIsTerminal();
// Whether standard error is a terminal (on Windows: a console) that a line
// redrawn in place can be shown on.
bool StderrIsTerminal();
// Waits for one key press on the console, without echo and without Enter.
// Returns at once when the process has no console or terminal.
void WaitForKey();

} // namespace plat
