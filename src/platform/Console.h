// The console: whether the standard streams are a terminal, the wait for a
// key and when a run waits at all, and text shown on a Windows console as
// its characters.
//
// Names are the host's text: on Windows bytes of the ANSI code page, which a
// console would show in a code page of its own (850, 437, ...), so that the
// accented letters come out wrong. What either tool writes to a Windows
// console is therefore converted to UTF-16 and written with the console's
// wide function; a standard stream that is redirected (a file, a pipe) gets
// the bytes unchanged. On Linux the bytes always go as they are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

bool StdoutIsTerminal();
// Whether standard error is a terminal (on Windows: a console) that a line
// redrawn in place can be shown on.
bool StderrIsTerminal();
// Whether standard input is a terminal (on Windows: a console) that a key
// can be read from. The key wait waits only then.
bool StdinIsTerminal();

// Waits for one key press on the console, without echo and without Enter.
// Returns at once when standard input is no console or terminal.
void WaitForKey();

// Whether the process runs in a console window of its own, which closes when
// it ends: Windows made the console for this process alone (a double-click
// in Explorer, a file dropped on the program, a shortcut), so that it is the
// only process attached to it, and the key wait can wait (StdinIsTerminal).
// A run from a command prompt shares the console with the prompt, and a run
// whose input is a file or a pipe never counts. Never on Linux, where the
// terminal outlives the program.
bool ConsoleWindowIsOwn();

// Writes text of the host to standard output: on a Windows console as its
// characters (see above), after what the stream holds; elsewhere the bytes,
// through the stream. Failures are not told.
void WriteStdoutText(const char* text, size_t length);

// For a program that prints through the C library's streams: from
// StartConsoleText to EndConsoleText, whatever it writes to standard output
// and standard error, where they are a Windows console, reaches the console
// converted as above, in the order in which it was written; a stream that is
// redirected keeps its bytes. The text goes through a pipe to a thread of
// its own that writes it to the console, so the streams are not buffered
// meanwhile. Nothing happens on Linux, or where neither stream is a console,
// or where the pipe or the thread cannot be had (the bytes then go as they
// are).
void StartConsoleText();
// From now on a line that is valid UTF-8 (a JSON document's) is shown as
// UTF-8; other lines stay text of the code page.
void ConsoleTextMayBeUtf8();
// Shows everything written so far and ends the conversion: later writes go
// to the console as bytes again. Nothing when StartConsoleText did nothing;
// safe to call more than once.
void EndConsoleText();

#if defined(_WIN32)
struct ConsolePiece {
    size_t Used;       // bytes converted; the rest waits for what follows
    size_t Characters; // UTF-16 characters written to out
};
// Converts the text of count bytes in the code page that can be shown now
// into out, which has room for count characters (none takes more). Unless
// the text ends here (end), only whole characters are converted: a lead
// byte of a double-byte code page, or a UTF-8 sequence cut short, waits for
// the bytes that complete it. With utf8Lines, each line ('\n' ends one)
// that is valid UTF-8 is taken as UTF-8, a line not ended yet as far as it
// is.
ConsolePiece ConsoleCharacters(uint32_t codePage, bool utf8Lines, const char* bytes, size_t count,
                               bool end, wchar_t* out);
#endif

} // namespace plat
