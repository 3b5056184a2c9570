// A shell command run on a pseudo-terminal of its own, as in a terminal
// window: standard input, output and error are the terminal, which the test
// reads, types on and signals (POSIX only).
#pragma once

#include <string>
#include <sys/types.h>

namespace testsupport {

class Terminal {
  public:
    // Runs a shell command on a new pseudo-terminal.
    explicit Terminal(const std::string& command);
    ~Terminal(); // kills and collects a command still running
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Reads until the text appears or the time is up.
    bool WaitFor(const std::string& text, int milliseconds);
    // Signals the terminal's process group: the shell and what it runs.
    bool Signal(int signal);
    // Types the keys on the terminal; false when they could not be sent.
    bool Type(const std::string& keys);
    // The shell's exit status, or -1 if it is still running after the time.
    int ExitStatus(int milliseconds);

    // Everything the terminal has shown so far.
    std::string Seen;

  private:
    int Master = -1;
    pid_t Pid = -1;
    bool Reaped = false;
};

} // namespace testsupport
