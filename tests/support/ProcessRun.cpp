#include "support/ProcessRun.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

int StatusOfWait(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

namespace {

// Output as the tests compare it: carriage returns removed, split in lines.
void SplitOutput(RunResult& result) {
    result.Output.erase(std::remove(result.Output.begin(), result.Output.end(), '\r'),
                        result.Output.end());
    std::istringstream lines(result.Output);
    for (std::string line; std::getline(lines, line);) {
        result.Lines.push_back(line);
    }
}

int MillisecondsUntil(std::chrono::steady_clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

RunResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder) {
    RunResult result;
    int pipeFds[2];
    if (argv.empty() || ::pipe(pipeFds) != 0) {
        return result;
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return result;
    }
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, STDIN_FILENO);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(devnull, STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        result.Output.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid) {
        result.Status = StatusOfWait(status);
    }
    SplitOutput(result);
    return result;
}

RunningProgram::RunningProgram(const std::vector<std::string>& argv,
                               const std::filesystem::path& folder, Output output) {
    int pipeFds[2] = {-1, -1};
    if (argv.empty() || (output == Output::Pipe && ::pipe(pipeFds) != 0)) {
        return;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, STDIN_FILENO);
        ::dup2(devnull, STDERR_FILENO);
        if (output == Output::Pipe) {
            ::dup2(pipeFds[1], STDOUT_FILENO);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
        } else {
            ::close(STDOUT_FILENO);
        }
        if (devnull > STDERR_FILENO) {
            ::close(devnull);
        }
        for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE}) {
            ::signal(signal, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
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
    if (Pid > 0 && !Collected) {
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, nullptr, 0);
    }
    CloseOutput();
}

bool RunningProgram::Signal(int signal) {
    return Pid > 0 && !Collected && ::kill(Pid, signal) == 0;
}

bool RunningProgram::ReadLines(size_t lines, int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (static_cast<size_t>(std::count(Seen.begin(), Seen.end(), '\n')) < lines) {
        if (Read < 0) {
            return false;
        }
        pollfd fd{Read, POLLIN, 0};
        int left = MillisecondsUntil(end);
        if (left == 0 || ::poll(&fd, 1, left) <= 0) {
            return false;
        }
        char buffer[4096];
        ssize_t got = ::read(Read, buffer, sizeof buffer);
        if (got <= 0) {
            CloseOutput();
            return false;
        }
        Seen.append(buffer, static_cast<size_t>(got));
    }
    return true;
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
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (Read >= 0) {
        pollfd fd{Read, POLLIN, 0};
        int left = MillisecondsUntil(end);
        if (left == 0 || ::poll(&fd, 1, left) <= 0) {
            break;
        }
        char buffer[65536];
        ssize_t got = ::read(Read, buffer, sizeof buffer);
        if (got <= 0) {
            CloseOutput();
            break;
        }
        Seen.append(buffer, static_cast<size_t>(got));
    }
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(Pid, &status, WNOHANG)) == 0 && MillisecondsUntil(end) > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (done == 0) {
        ::kill(Pid, SIGKILL);
        done = ::waitpid(Pid, &status, 0);
    }
    Collected = true;
    CloseOutput();
    if (done == Pid) {
        result.Status = StatusOfWait(status);
        TermSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    result.Output = Seen;
    SplitOutput(result);
    return result;
}

} // namespace testsupport
