/*
 * Forks a shell onto a new pseudo-terminal and drives it from the master side. WaitFor is the one
 * method that reads, adding to Seen. ExitStatus collects the child and sets Reaped, which the
 * destructor checks.
 */
#include "support/Terminal.h"

#include "support/ProcessRun.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

Terminal::Terminal(const std::string& command) {
    Pid = ::forkpty(&Master, nullptr, nullptr, nullptr);
    // execl returns only on failure; _exit then ends the child without running the test process's
    // exit handlers.
    if (Pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
}

Terminal::~Terminal() {
    // A collected pid may already belong to another process, so it must not be signalled.
    if (Pid > 0 && !Reaped) {
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, nullptr, 0);
    }
    if (Master >= 0) {
        ::close(Master);
    }
}

bool Terminal::WaitFor(const std::string& text, int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (Seen.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fd{Master, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the clock check above.
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        ssize_t got = ::read(Master, buffer, sizeof buffer);
        if (got <= 0) {
            return Seen.find(text) != std::string::npos;
        }
        Seen.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

bool Terminal::Signal(int signal) {
    // forkpty makes the child a session leader, so its pid is also its process group's id, which
    // the minus selects.
    return ::kill(-Pid, signal) == 0;
}

bool Terminal::Type(const std::string& keys) {
    return ::write(Master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

int Terminal::ExitStatus(int milliseconds) {
    // With 25 the child is checked after about 0, 10 and 20 ms; with 0, once.
    for (int waited = 0; waited <= milliseconds; waited += 10) {
        int status = 0;
        if (::waitpid(Pid, &status, WNOHANG) == Pid) {
            Reaped = true;
            return StatusOfWait(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

} // namespace testsupport
