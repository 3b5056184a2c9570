// The standard streams on Linux.
#include "platform/StandardStreams.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace plat {

bool PrepareStandardStreams() {
    bool ready = true;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free descriptor is this one, as the lower ones are open.
        int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0) {
                ::close(opened);
            }
            ready = false;
        }
    }
    // A console line written after the reader of a pipe has gone is lost; the
    // write fails (EPIPE) and the build goes on.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    // A write past the process's file-size limit (ulimit -f) fails (EFBIG)
    // as a write to a full disk does, so that the build removes its files
    // and says so, instead of being killed with them left behind.
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    return ready;
}

bool HoldClosedStandardStreams() {
    bool ready = true;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // Read-only: a write to it fails (EBADF) as on the closed stream.
        int opened = ::open("/dev/null", O_RDONLY);
        if (opened != fd) {
            if (opened >= 0) {
                ::close(opened);
            }
            ready = false;
        }
    }
    return ready;
}

bool SetStdoutBinary() {
    return true;
}

} // namespace plat
