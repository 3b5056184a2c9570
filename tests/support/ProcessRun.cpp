/*
 * Starts programs with fork and execvp, connects their output to pipes or pseudo-terminals, and
 * gathers what they print and how they ended. RunProgram does this in one call: it drains the
 * streams until they end and only then waits for the child. RunningProgram spreads the work over
 * an object's life: the constructor forks, ReadLines and ReadErrorsUntil read up to a condition,
 * and Finish drains the rest and collects the child, killing it when the time is up. Those reads
 * add to Seen and ErrorsSeen, which Finish returns whole. Finish collects once; a later call
 * returns an empty result.
 */
#include "support/ProcessRun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

// An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137. A program that exits
// with 137 by itself gives the same number, so TermSignal is kept apart for telling them apart.
int StatusOfWait(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

namespace {

void RemoveCarriageReturns(std::string& text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
}

// Output as the tests compare it: kept as written, and with carriage returns
// removed and split in lines.
void SplitOutput(RunResult& result) {
    // The raw copies have to be taken first, because the removal below works in place.
    result.Raw = result.Output;
    result.ErrorRaw = result.Error;
    RemoveCarriageReturns(result.Output);
    RemoveCarriageReturns(result.Error);
    std::istringstream lines(result.Output);
    // A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines, while "a\n\nb"
    // gives three.
    for (std::string line; std::getline(lines, line);) {
        result.Lines.push_back(line);
    }
}

// Rounds down, so 0.4 ms left already gives 0, which the callers take as time up. The result is
// not negative, because poll would take a negative timeout as a wait without end.
int MillisecondsUntil(std::chrono::steady_clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Callers pass -1 for an end that was not opened or must not be closed here. Their variables keep
// the old numbers, so one that is used again has to be set to -1 by the caller.
void CloseAll(std::initializer_list<int> fds) {
    for (int fd : fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// Reads standard output, and standard error unless its descriptor is -1, at
// once, so that neither fills while the other is read, until both have ended
// (each is then closed and set to -1) or, given a deadline, the time is up.
// A terminal's end reports an error once the program has closed its side.
void Drain(int& outFd, int& errFd, std::string& out, std::string& err,
           std::optional<std::chrono::steady_clock::time_point> end = std::nullopt) {
    // Index 0 is standard output and 1 standard error here, in sinks and in fds. The pointers let
    // the loop set the caller's own descriptor to -1 at the end of a stream.
    int* ends[2] = {&outFd, &errFd};
    std::string* sinks[2] = {&out, &err};
    while (outFd >= 0 || errFd >= 0) {
        // poll skips a negative descriptor and leaves its revents at 0.
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        const int wait = end ? MillisecondsUntil(*end) : -1;
        // Time up leaves the descriptors open; closing them is then up to the caller.
        if (wait == 0) {
            break;
        }
        const int ready = ::poll(fds, 2, wait);
        // An interrupted poll starts over with the time left worked out again, so interruptions do
        // not stretch the deadline.
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) {
                continue;
            }
            char buffer[65536];
            // Any event leads to a read, a hang-up too: bytes still waiting come out first, and
            // the end shows only as 0 or an error.
            ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[k]->append(buffer, static_cast<size_t>(got));
            } else if (got < 0 && errno == EINTR) {
                // Moves on to the other stream; the next poll reports this one again.
                continue;
            } else {
                ::close(*ends[k]);
                *ends[k] = -1;
            }
        }
    }
}

// In the child: runs the program, looked up on the PATH.
[[noreturn]] void Exec(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    // execvp needs a null pointer at the end of the list. It returns only on failure, and the
    // child then ends with 127, the status a shell gives for a command not found. _exit skips the
    // exit handlers and stream buffers inherited from the test.
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// Reads fd into seen until done(seen) holds, the other end closes (fd is
// then closed and set to -1) or the time is up; true when done holds.
template <class Done> bool ReadUntil(int& fd, std::string& seen, Done done, int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The condition is tested before any read, so text that an earlier call read counts at once,
    // even when fd is closed or the time is 0.
    while (!done(seen)) {
        if (fd < 0) {
            return false;
        }
        pollfd ready{fd, POLLIN, 0};
        int left = MillisecondsUntil(end);
        if (left == 0 || ::poll(&ready, 1, left) <= 0) {
            return false;
        }
        char buffer[4096];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            ::close(fd);
            fd = -1;
            return false;
        }
        // One read may bring more than the condition asks for; the surplus stays in seen for later
        // calls.
        seen.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

} // namespace

// Status stays -1 when nothing could be started. A folder that cannot be entered gives 126 and a
// program that cannot be executed gives 127. There is no time limit: a program that does not end
// holds the caller.
RunResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                     const RunOptions& options) {
    RunResult result;
    if (argv.empty()) {
        return result;
    }
    using Errors = RunOptions::ErrorOutput;
    int outPipe[2] = {-1, -1};
    int errRead = -1;  // the test's end of standard error, or -1
    int errWrite = -1; // the program's end of it, or -1 for /dev/null
    if (options.Errors == Errors::SharedTerminal) {
        // Both of the program's streams go to the terminal's one end.
        if (::openpty(&outPipe[0], &outPipe[1], nullptr, nullptr, nullptr) != 0) {
            return result;
        }
        // errRead stays -1, so Drain reads the terminal once, into Output, and Error stays empty.
        errWrite = outPipe[1];
    } else if (::pipe(outPipe) != 0) {
        return result;
    }
    if (options.Errors == Errors::Pipe) {
        int errPipe[2];
        if (::pipe(errPipe) == 0) {
            errRead = errPipe[0];
            errWrite = errPipe[1];
        }
    } else if (options.Errors == Errors::Terminal) {
        if (::openpty(&errRead, &errWrite, nullptr, nullptr, nullptr) != 0) {
            errRead = errWrite = -1;
        }
    }
    // Only a stream that was asked for and could not be made stops the run; with Drop and
    // SharedTerminal errRead is -1 as intended.
    if ((options.Errors == Errors::Pipe || options.Errors == Errors::Terminal) && errRead < 0) {
        CloseAll({outPipe[0], outPipe[1]});
        return result;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, STDIN_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errWrite >= 0 ? errWrite : devnull, STDERR_FILENO);
        // Once dup2 has made the copies, the originals go, and so do the test's ends. Descriptors
        // 0 to 2 are spared, being the program's own streams by now.
        for (int fd : {outPipe[0], outPipe[1], errRead, errWrite, devnull}) {
            if (fd > STDERR_FILENO) {
                ::close(fd);
            }
        }
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        // Set before Exec, so a PATH given here also decides where the program is looked up.
        for (const std::string& setting : options.Environment) {
            // The child's own copy of the environment; the test's stays as it is.
            ::putenv(const_cast<char*>(setting.c_str()));
        }
        Exec(argv);
    }
    // The parent must drop its write ends, or Drain would wait for an end of output that cannot
    // come. With SharedTerminal both names hold one descriptor, which is closed once.
    CloseAll({outPipe[1], errWrite != outPipe[1] ? errWrite : -1});
    if (pid < 0) {
        CloseAll({outPipe[0], errRead});
        return result;
    }
    // A terminal's end reports an error once the program has closed its side.
    Drain(outPipe[0], errRead, result.Output, result.Error);
    CloseAll({outPipe[0], errRead});
    // The wait has to follow the drain: a program blocked on a full pipe cannot end, so waiting
    // first could hang both.
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) == pid) {
        result.Status = StatusOfWait(status);
        result.MaxResidentKiB = usage.ru_maxrss;
    }
    SplitOutput(result);
    return result;
}

RunningProgram::RunningProgram(const std::vector<std::string>& argv,
                               const std::filesystem::path& folder, Output output,
                               const std::filesystem::path& outputFile, Errors errors) {
    int pipeFds[2] = {-1, -1};
    // After an early return Pid is still -1, so Started is false and Signal, Running and Finish
    // have nothing to act on.
    if (argv.empty() || (output == Output::Pipe && ::pipe(pipeFds) != 0)) {
        return;
    }
    int errWrite = -1;
    if (errors == Errors::Terminal &&
        ::openpty(&ErrorRead, &errWrite, nullptr, nullptr, nullptr) != 0) {
        CloseAll({pipeFds[0], pipeFds[1]});
        ErrorRead = -1;
        return;
    }
    int fileFd = -1;
    if (output == Output::File) {
        // Opened before the child changes folder, so a relative outputFile lies in the test's
        // current folder. O_CLOEXEC closes this descriptor at exec, while the copy on descriptor 1
        // stays open.
        fileFd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fileFd < 0) {
            return;
        }
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, STDIN_FILENO);
        ::dup2(errWrite >= 0 ? errWrite : devnull, STDERR_FILENO);
        CloseAll({ErrorRead, errWrite > STDERR_FILENO ? errWrite : -1});
        // Closing descriptor 1 has to come after /dev/null is opened, since open takes the lowest
        // free number and could land on 1.
        if (output == Output::Pipe) {
            ::dup2(pipeFds[1], STDOUT_FILENO);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
        } else if (output == Output::File) {
            ::dup2(fileFd, STDOUT_FILENO);
        } else {
            ::close(STDOUT_FILENO);
        }
        if (devnull > STDERR_FILENO) {
            ::close(devnull);
        }
        // exec resets caught signals but leaves ignored ones ignored. If the test ignores SIGPIPE,
        // the program would otherwise outlive a write to a closed pipe.
        for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE}) {
            ::signal(signal, SIG_DFL);
        }
        // The mask of blocked signals survives exec too, and would hold back signals that the test
        // sends.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        Exec(argv);
    }
    if (fileFd >= 0) {
        ::close(fileFd);
    }
    CloseAll({errWrite});
    if (pid < 0) {
        CloseAll({ErrorRead});
        ErrorRead = -1;
    }
    if (output == Output::Pipe) {
        ::close(pipeFds[1]);
        if (pid < 0) {
            ::close(pipeFds[0]);
            return;
        }
        Read = pipeFds[0];
    }
    Pid = pid;
}

RunningProgram::~RunningProgram() {
    // The kill comes first so that the wait ends soon; the wait leaves no zombie behind.
    if (Pid > 0 && !Collected) {
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, nullptr, 0);
    }
    CloseOutput();
    CloseAll({ErrorRead});
}

bool RunningProgram::Signal(int signal) {
    // Until the child is collected, its number cannot pass to another process; after that a signal
    // could hit a stranger.
    return Pid > 0 && !Collected && ::kill(Pid, signal) == 0;
}

// Counts newlines in everything read since the start: after ReadLines(2), one more line is
// ReadLines(3). An unfinished last line does not count.
bool RunningProgram::ReadLines(size_t lines, int milliseconds) {
    return ReadUntil(
        Read, Seen,
        [lines](const std::string& seen) {
            return static_cast<size_t>(std::count(seen.begin(), seen.end(), '\n')) >= lines;
        },
        milliseconds);
}

// Searches all the bytes so far, so text split over two reads is found, and so is text shown
// before this call.
bool RunningProgram::ReadErrorsUntil(const std::string& text, int milliseconds) {
    return ReadUntil(
        ErrorRead, ErrorsSeen,
        [&text](const std::string& seen) { return seen.find(text) != std::string::npos; },
        milliseconds);
}

void RunningProgram::CloseOutput() {
    if (Read >= 0) {
        ::close(Read);
        Read = -1;
    }
}

bool RunningProgram::Running() const {
    if (Pid <= 0 || Collected) {
        return false;
    }
    // Zeroed because waitid also returns 0 while the child still runs; si_pid left at 0 tells that
    // case from an end.
    siginfo_t info{};
    // Looks without collecting: the test may still want the end's details.
    return ::waitid(P_PID, static_cast<id_t>(Pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

RunResult RunningProgram::Finish(int milliseconds) {
    RunResult result;
    if (Pid <= 0 || Collected) {
        return result;
    }
    // One deadline covers both drain and wait: of 500 ms, a drain that takes 450 leaves 50 for the
    // wait.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    Drain(Read, ErrorRead, Seen, ErrorsSeen, end);
    int status = 0;
    pid_t done = 0;
    // The output may close before the program ends, so its end is polled for every 2 ms. waitpid
    // runs before the clock is checked, so a program that has already ended keeps its own status
    // even with no time left.
    while ((done = ::waitpid(Pid, &status, WNOHANG)) == 0 && MillisecondsUntil(end) > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (done == 0) {
        ::kill(Pid, SIGKILL);
        done = ::waitpid(Pid, &status, 0);
    }
    Collected = true;
    CloseOutput();
    CloseAll({ErrorRead});
    ErrorRead = -1;
    if (done == Pid) {
        result.Status = StatusOfWait(status);
        TermSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    // Includes what ReadLines and ReadErrorsUntil have already read.
    result.Output = Seen;
    result.Error = ErrorsSeen;
    SplitOutput(result);
    return result;
}

} // namespace testsupport
