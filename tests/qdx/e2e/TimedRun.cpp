#include "qdx/e2e/TimedRun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qdxtest {

namespace {

constexpr size_t kKeptBytes = size_t{16} << 20;

using Clock = std::chrono::steady_clock;

std::vector<std::string> WithRunner(const std::vector<std::string>& argv) {
    const char* runner = std::getenv("OLVEX_RUNNER");
    const std::string& program = argv.at(0);
    std::vector<std::string> full;
    if (runner != nullptr && runner[0] != '\0' && program.size() > 4 &&
        program.compare(program.size() - 4, 4, ".exe") == 0) {
        full.push_back(runner);
    }
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

// Reads what is there on fd into sink; closes fd and sets it to -1 at its end.
void ReadSome(int& fd, std::string& sink, size_t& dropped) {
    char buffer[65536];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
        const size_t room = sink.size() < kKeptBytes ? kKeptBytes - sink.size() : 0;
        const size_t kept = std::min(room, static_cast<size_t>(got));
        sink.append(buffer, kept);
        dropped += static_cast<size_t>(got) - kept;
    } else if (got == 0 || errno != EINTR) {
        ::close(fd);
        fd = -1;
    }
}

// Reads both streams for up to the given milliseconds (0: only what is
// there now); returns early when both have ended.
void Drain(int fds[2], std::string* sinks[2], size_t& dropped, int milliseconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (fds[0] >= 0 || fds[1] >= 0) {
        pollfd ready[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        const int wait = std::max<int>(0, static_cast<int>(left.count()));
        const int got = ::poll(ready, 2, wait);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k] >= 0 && ready[k].revents != 0) {
                ReadSome(fds[k], *sinks[k], dropped);
            }
        }
    }
}

void RemoveCarriageReturns(std::string& text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
}

} // namespace

TimedResult RunTimed(const std::filesystem::path& folder, const std::vector<std::string>& argv,
                     double seconds) {
    TimedResult result;
    const std::vector<std::string> full = WithRunner(argv);
    std::vector<char*> args;
    for (const std::string& arg : full) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const std::string where = folder.string();

    // Close-on-exec, so that no other program started meanwhile holds them.
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return result;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        const int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE}) {
            ::signal(signal, SIG_DFL);
        }
        if (::chdir(where.c_str()) != 0) {
            ::_exit(126);
        }
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }
    // Either side may set the group first; the other's call then fails.
    ::setpgid(pid, pid);

    int fds[2] = {out[0], err[0]};
    std::string* sinks[2] = {&result.Output, &result.Error};
    const auto limit =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    int status = 0;
    bool ended = false;
    while (!ended) {
        // Short rounds, so that an end is seen even while something the
        // program started still holds its streams open.
        Drain(fds, sinks, result.Dropped, 20);
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            ended = true;
        } else if (Clock::now() >= limit) {
            result.TimedOut = true;
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            ended = true;
        }
    }
    // What the program wrote before it ended is still in the pipes.
    Drain(fds, sinks, result.Dropped, 0);
    for (int fd : fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    result.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    RemoveCarriageReturns(result.Output);
    RemoveCarriageReturns(result.Error);
    return result;
}

} // namespace qdxtest
