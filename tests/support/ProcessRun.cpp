#include "support/ProcessRun.h"

#include <algorithm>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

int StatusOfWait(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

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
    result.Output.erase(std::remove(result.Output.begin(), result.Output.end(), '\r'),
                        result.Output.end());
    std::istringstream lines(result.Output);
    for (std::string line; std::getline(lines, line);) {
        result.Lines.push_back(line);
    }
    return result;
}

} // namespace testsupport
