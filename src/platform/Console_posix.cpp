// The terminal test and the key wait on Linux.
#include "platform/Platform.h"

#include <cerrno>
#include <termios.h>
#include <unistd.h>

namespace plat {

bool StdoutIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

void WaitForKey() {
    if (::isatty(STDIN_FILENO) != 1) {
        return;
    }
    struct termios saved;
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
        return;
    }
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    unsigned char key = 0;
    ssize_t got;
    do {
        got = ::read(STDIN_FILENO, &key, 1);
    } while (got < 0 && errno == EINTR);
    if (got == 1 && key == 0x1B) {
        // An arrow, function or editing key arrives as an escape sequence;
        // take the rest of it so that it does not reach the shell.
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 1;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        unsigned char rest[32];
        while (::read(STDIN_FILENO, rest, sizeof rest) > 0) {
        }
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

} // namespace plat
