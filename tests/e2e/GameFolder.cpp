#include "e2e/GameFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace e2e {

namespace {

std::string EnvOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

} // namespace

bool UnderEmulator() {
    return !EnvOr("OLVEX_RUNNER", "").empty();
}

const std::vector<std::string>& UsageLines() {
    static const std::vector<std::string> lines = {
        "Olvex_campaign - campaign package builder",
        "Compiled - ",
        " ",
        "This tool builds a .QDX file containing data about a custom Olvex campaign.",
        "Place this .QDX file in the same folder as your Olvex executable to play",
        "this campaign, using the Olvex Launcher to select it.",
        " ",
        "Syntax: olvex_campaign [code] [version number] [campaign name]",
        "Where [code] is a two-character identifier for this campaign.",
        "[version number] is a number of the form #.#(.#)(.#), eg. 1.2.0.4 or 2.10.3",
        "[campaign name] is the full display name of the campaign.",
        "Example: Olvex_campaign HR 1.2.0.4 Harbor Revolt",
        " ",
        "The working folder for this program must be your Olvex executable folder.",
        "[campaign name].ini must exist in the Data\\CampaignData subfolder,",
        "Any maps your campaign uses must be in the Maps\\[campaign name] subfolder.",
        "Any non-voice audio files must be in the Audio\\[campaign name] subfolder.",
        "Any voice files must be in the Voice\\[campaign name] subfolder.",
        "Any cinematics (Bink .bik) must be in the Cinematics\\[campaign name] subfolder.",
        " ",
    };
    return lines;
}

std::vector<std::string> AfterUsage(const RunResult& result) {
    const auto& usage = UsageLines();
    EXPECT_GE(result.Lines.size(), usage.size()) << result.Output;
    if (result.Lines.size() < usage.size()) {
        return {};
    }
    for (size_t i = 0; i < usage.size(); ++i) {
        if (i == 1) {
            EXPECT_EQ(result.Lines[i].rfind(usage[i], 0), 0u) << result.Lines[i];
        } else {
            EXPECT_EQ(result.Lines[i], usage[i]) << "usage line " << i + 1;
        }
    }
    return {result.Lines.begin() + static_cast<long>(usage.size()), result.Lines.end()};
}

GameFolder::GameFolder() {
    std::string templ = (fs::temp_directory_path() / "olvex-e2e-XXXXXX").string();
    char* made = ::mkdtemp(templ.data());
    if (made == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    RootPath = made;
}

GameFolder::~GameFolder() {
    std::error_code ec;
    // Read-only entries made by a test must not stop the removal.
    for (auto it = fs::recursive_directory_iterator(RootPath, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(RootPath, ec);
}

void GameFolder::Write(const std::string& relative, const std::string& bytes) const {
    fs::path path = RootPath / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void GameFolder::WriteSized(const std::string& relative, size_t size, uint8_t seed) const {
    std::string bytes(size, '\0');
    uint32_t x = 0x9E3779B9u ^ seed;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(x >> 24);
    }
    Write(relative, bytes);
}

void GameFolder::MakeFolder(const std::string& relative) const {
    fs::create_directories(RootPath / relative);
}

bool GameFolder::Exists(const std::string& relative) const {
    std::error_code ec;
    return fs::exists(fs::symlink_status(RootPath / relative, ec));
}

std::string GameFolder::Read(const std::string& relative) const {
    std::ifstream in(RootPath / relative, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<std::string> GameFolder::TopEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(RootPath)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

RunResult GameFolder::Run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv;
    std::string runner = EnvOr("OLVEX_RUNNER", "");
    if (!runner.empty()) {
        argv.push_back(runner);
    }
    argv.push_back(EnvOr("OLVEX_EXE", "Olvex_campaign"));
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, RootPath);
}

RunResult RunProgram(const std::vector<std::string>& argv, const fs::path& folder) {
    RunResult result;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return result;
    }
    pid_t pid = ::fork();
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
    ::waitpid(pid, &status, 0);
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.Output.erase(std::remove(result.Output.begin(), result.Output.end(), '\r'),
                        result.Output.end());
    std::istringstream lines(result.Output);
    for (std::string line; std::getline(lines, line);) {
        result.Lines.push_back(line);
    }
    return result;
}

} // namespace e2e
