// The terminal tests and the key wait on Linux. A terminal outlives the
// program and takes the bytes as they are: no window of the program's own,
// and no conversion.
#include "platform/Console.h"

#include "platform/FaultSwitch.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace plat {

namespace {

// The requests that can end the process during the wait: Ctrl+C, Ctrl+\, a
// closed terminal and a kill request.
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
constexpr int kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// The terminal's settings as the wait found them. A signal handler reaches
// only program-wide state, so they are kept here for the wait's duration.
struct termios gSavedTerminal;

// Puts the terminal back and ends the process by the signal, with its
// default action; tcsetattr, sigaction and raise are safe in a handler.
extern "C" void RestoreTerminalAndEnd(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // Blocked while its handler runs, the signal takes effect on return.
    ::raise(signal);
}

// Restores the terminal on the ending signals for its lifetime, leaving a
// signal that the process was started to ignore ignored.
class TerminalGuard {
  public:
    TerminalGuard() {
        struct sigaction restore = {};
        restore.sa_handler = RestoreTerminalAndEnd;
        sigemptyset(&restore.sa_mask);
        for (int signal : kEndingSignals) {
            sigaddset(&restore.sa_mask, signal);
        }
        for (int n = 0; n < kEndingSignalCount; ++n) {
            struct sigaction current;
            Installed[n] = false;
            if (::sigaction(kEndingSignals[n], nullptr, &current) != 0 ||
                ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN)) {
                continue;
            }
            Installed[n] = ::sigaction(kEndingSignals[n], &restore, &Previous[n]) == 0;
        }
    }
    ~TerminalGuard() {
        for (int n = 0; n < kEndingSignalCount; ++n) {
            if (Installed[n]) {
                ::sigaction(kEndingSignals[n], &Previous[n], nullptr);
            }
        }
    }
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;

  private:
    struct sigaction Previous[kEndingSignalCount];
    bool Installed[kEndingSignalCount];
};

// How many bytes follow a key's first byte: the continuation bytes that a
// UTF-8 lead byte announces, or -1 for the rest of an escape sequence (an
// arrow, function or editing key), whose length is not announced.
int BytesAfter(unsigned char first) {
    if (first == 0x1B) {
        return -1;
    }
    if ((first & 0xE0) == 0xC0) {
        return 1;
    }
    if ((first & 0xF0) == 0xE0) {
        return 2;
    }
    if ((first & 0xF8) == 0xF0) {
        return 3;
    }
    return 0;
}

// Takes the rest of a key's bytes, which the terminal sends together with the
// first, so that none of them reaches the shell: up to count bytes, or every
// byte that follows within a tenth of a second when count is -1. A byte that
// never comes (a lone lead byte of another character set) ends it after that
// time too.
void TakeRestOfKey(struct termios raw, int count) {
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        return;
    }
    unsigned char rest[32];
    size_t wanted = count < 0 ? sizeof rest : static_cast<size_t>(count);
    while (wanted > 0) {
        ssize_t got = ::read(STDIN_FILENO, rest, wanted);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        if (count >= 0) {
            wanted -= static_cast<size_t>(got);
        }
    }
}

} // namespace

bool StdoutIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

bool StderrIsTerminal() {
    return sys::Isatty(STDERR_FILENO) == 1;
}

bool StdinIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

void WaitForKey() {
    if (!StdinIsTerminal()) {
        return;
    }
    if (::tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0) {
        return;
    }
    TerminalGuard guard;
    struct termios raw = gSavedTerminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    unsigned char key = 0;
    ssize_t got;
    do {
        got = ::read(STDIN_FILENO, &key, 1);
    } while (got < 0 && errno == EINTR);
    if (got == 1) {
        int after = BytesAfter(key);
        if (after != 0) {
            TakeRestOfKey(raw, after);
        }
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
}

bool ConsoleWindowIsOwn() {
    return false;
}

void WriteStdoutText(const char* text, size_t length) {
    std::fwrite(text, 1, length, stdout);
}

void StartConsoleText() {}

void ConsoleTextMayBeUtf8() {}

void EndConsoleText() {}

} // namespace plat
