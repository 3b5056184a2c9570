/*
 * Runs the programs under test as child processes and collects their exit status, output and peak
 * memory, and prepares the folders and game files they work on. RunIn and RunWithTerminal both
 * fork, let Exec start the program in the child, read its output to the end with Drain and then
 * reap it with Finish. Scratch gives a test its own temporary folder and runs the tools inside it.
 * Environment variables can replace the native programs with others and name a runner for those
 * ending in .exe.
 */
#include "qdx/QdxRun.h"

#include "qdx/MiniPackage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qdxtest {

namespace {

// A variable that is set but empty counts as unset.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

std::string WithoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Reads two descriptors to their ends at once, so that neither pipe fills.
void Drain(int outFd, int errFd, std::string* out, std::string* err) {
    // Waiting on both at once matters: if one were read to its end first, the child could block on
    // the other, full pipe and neither side would go on.
    struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {out, err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            break;
        }
        for (int k = 0; k < 2; ++k) {
            // Any event leads to a read, not just POLLIN: a closed pipe may report only a hang-up,
            // and the read then returns 0.
            if (fds[k].fd < 0 || fds[k].revents == 0) {
                continue;
            }
            char buffer[65536];
            ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[k]->append(buffer, static_cast<size_t>(got));
            } else {
                // An end and a read error are treated alike. poll skips negative descriptors, so
                // the finished one no longer wakes the loop while the other is still open.
                fds[k].fd = -1;
                --open;
            }
        }
    }
}

std::vector<std::string> WithRunner(const std::vector<std::string>& argv) {
    std::vector<std::string> full;
    const std::string& program = argv.at(0);
    // The runner goes in front only of programs ending in .exe, so native ones run directly even
    // when it is set. An empty argv throws at the line above.
    std::string runner = EnvOr("OLVEX_RUNNER", "");
    if (!runner.empty() && program.size() > 4 &&
        program.compare(program.size() - 4, 4, ".exe") == 0) {
        full.push_back(runner);
    }
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

// Runs in the forked child and does not return. It leaves through _exit, which keeps the child
// from flushing stream buffers copied from the parent. Status 126 means the folder could not be
// entered, 127 that the program could not be started.
[[noreturn]] void Exec(const fs::path& folder, const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment) {
    if (::chdir(folder.c_str()) != 0) {
        ::_exit(126);
    }
    // putenv keeps the pointer rather than a copy, so the strings must outlive the call; they do,
    // as the caller's vector is there until execvp replaces the process.
    for (const std::string& setting : environment) {
        ::putenv(const_cast<char*>(setting.c_str()));
    }
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    // execvp finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

void Finish(pid_t pid, RunResult* result) {
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    // A child ended by a signal gets 128 plus its number, as in a shell: signal 11 gives 139.
    result->Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result->MaxResidentKiB = usage.ru_maxrss;
    // Raw keeps the bytes as they came and has to be copied before the carriage returns are
    // removed.
    result->Raw = result->Out;
    result->Out = WithoutCarriageReturns(result->Out);
    result->Err = WithoutCarriageReturns(result->Err);
    std::istringstream lines(result->Out);
    // A newline at the very end adds no empty line, but empty lines in between are kept.
    for (std::string line; std::getline(lines, line);) {
        result->Lines.push_back(line);
    }
}

} // namespace

bool UnderEmulator() {
    return !EnvOr("OLVEX_RUNNER", "").empty();
}

std::string QdxExe() {
    return EnvOr("OLVEX_QDX_EXE", OLVEX_QDX_NATIVE);
}
std::string CampaignExe() {
    return EnvOr("OLVEX_EXE", OLVEX_CAMPAIGN_NATIVE);
}
std::string NativeQdxExe() {
    return OLVEX_QDX_NATIVE;
}

RunResult RunIn(const fs::path& folder, const std::vector<std::string>& argv,
                const std::vector<std::string>& environment) {
    RunResult result;
    const std::vector<std::string> full = WithRunner(argv);
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) {
        return result;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        // Standard input is empty, so a program that asks for input gets an end of file instead of
        // waiting.
        int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, STDIN_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        // The duplicates on 0, 1 and 2 remain; the originals are closed so that the program does
        // not inherit them as well.
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], devnull}) {
            ::close(fd);
        }
        Exec(folder, full, environment);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent's write ends had to be closed first: while one is open the pipe never reports its
    // end, and Drain would wait forever.
    Drain(outPipe[0], errPipe[0], &result.Out, &result.Err);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    // The child is reaped only after its output is drained, since it may not be able to exit while
    // a pipe is full.
    Finish(pid, &result);
    return result;
}

// Like RunIn, but standard error is a pseudo-terminal, for what a program does only when it writes
// to one. Standard output stays a pipe, so the two can still be told apart.
RunResult RunWithTerminal(const fs::path& folder, const std::vector<std::string>& argv) {
    RunResult result;
    const std::vector<std::string> full = WithRunner(argv);
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return result;
    }
    int outPipe[2];
    if (::pipe(outPipe) != 0) {
        return result;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, STDIN_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        for (int fd : {outPipe[0], outPipe[1], master, slave, devnull}) {
            ::close(fd);
        }
        Exec(folder, full, {});
    }
    ::close(outPipe[1]);
    ::close(slave);
    // The terminal's end reports an error once the child has closed it.
    Drain(outPipe[0], master, &result.Out, &result.Err);
    ::close(outPipe[0]);
    ::close(master);
    // By default a terminal turns each newline into carriage return and newline; Finish takes the
    // former out of Err again.
    Finish(pid, &result);
    return result;
}

Scratch::Scratch() {
    std::string templ = (fs::temp_directory_path() / "olvex-qdx-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a buffer of its own that
    // can be changed.
    char* made = ::mkdtemp(templ.data());
    if (made == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    RootPath = made;
}

Scratch::~Scratch() {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(RootPath, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Rights are added before the iterator enters a folder, so that one a test has locked can
        // be listed and removed. Links are left out because the change would reach their target,
        // which may lie outside the scratch folder.
        if (!it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(RootPath, ec);
}

void Scratch::Write(const std::string& relative, const std::string& bytes) const {
    fs::path path = RootPath / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as an empty string, the same as an empty one; Tree tells them apart.
std::string Scratch::Read(const std::string& relative) const {
    std::ifstream in(RootPath / relative, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<std::string> Scratch::Tree(const std::string& relative) const {
    std::vector<std::string> names;
    const fs::path top = relative.empty() ? RootPath : RootPath / relative;
    std::error_code ec;
    // Folders are listed as well as files, with forward slashes. A top folder that cannot be
    // opened gives an empty list.
    for (auto it = fs::recursive_directory_iterator(top, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        names.push_back(fs::relative(it->path(), top).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

RunResult Scratch::Qdx(const std::vector<std::string>& args,
                       const std::vector<std::string>& environment) const {
    std::vector<std::string> argv = {QdxExe()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunIn(RootPath, argv, environment);
}

std::string Scratch::Pack(const std::string& game, const std::string& code,
                          const std::string& version, const std::string& name) const {
    std::vector<std::string> argv = {CampaignExe(), code, version};
    std::istringstream words(name);
    // A name of several words is passed as several arguments, while the path returned below has it
    // in one piece: "Big Tide" gives two arguments and ends in "Big Tide.QDX".
    for (std::string word; words >> word;) {
        argv.push_back(word);
    }
    RunResult run = RunIn(RootPath / game, argv);
    EXPECT_EQ(run.Status, 0) << run.Out;
    if (run.Status != 0) {
        return std::string();
    }
    // Relative to the scratch root, where Qdx runs, and not to the game folder in which the packer
    // ran.
    return game + "/" + name + ".QDX";
}

HandMade ChunkedCampaign() {
    // With chunks of 5000000 bytes, big.dat leaves a second chunk of a single byte and the map
    // takes three. The 4096 bytes of a.dat are an exact multiple of 2048 and need no padding.
    return {"files of several chunks, alignment and skipped files",
            {{"Data/CampaignData/Tide.ini", "[campaign]\r\n"},
             {"Audio/Tide/big.dat", Noise(5000001, 1)},
             {"Voice/Tide/a.dat", Noise(4096, 2)},
             {"Maps/Tide/Big Map.qdm", Noise(12000000, 3)},
             {"Maps/Tide/Old/x.qdm", "old"},
             {"Maps/Tide/notes.dat", "not a map"},
             {"Audio/Tide/skip.qdw", "w"},
             {"Audio/Tide/readme.txt", "t"}}};
}

std::vector<HandMade> HandMadeCampaigns() {
    const std::string ini = "Data/CampaignData/Tide.ini";
    return {
        {"a settings file of one byte", {{ini, "x"}}},
        {"an empty settings file", {{ini, ""}}},
        ChunkedCampaign(),
        {"sounds and sprites",
         {{ini, "s"},
          {"Audio/Tide/theme.wav", TestData("sounds/pcm16.wav")},
          {"Audio/Tide/Music/six.Wav", TestData("sounds/pcm24_6ch.wav")},
          {"Voice/Tide/ulaw.wav", TestData("sounds/ulaw.wav")},
          {"Voice/Tide/Lines/Deep/adpcm.WAV", TestData("sounds/ima_adpcm.wav")},
          {"Audio/Tide/noise.wav", "not a sound file at all"},
          {"Cinematics/Tide/ship.qdr", TestSprite()},
          {"Cinematics/Tide/bad.qdr", "no form here"},
          {"Cinematics/Tide/intro.bik", "BIKi-movie"}}},
    };
}

void WriteGame(const Scratch& scratch, const std::string& game, const HandMade& campaign) {
    // Made here so that the game folder exists even for a campaign without files.
    fs::create_directories(scratch / game);
    for (const auto& [path, bytes] : campaign.Files) {
        scratch.Write(game + "/" + path, bytes);
    }
}

void CopyExampleGame(const Scratch& scratch, const std::string& game) {
    // No overwrite option is given, so the copy throws if the target already holds one of the
    // files.
    fs::copy(fs::path(OLVEX_QDX_EXAMPLES) / "game", scratch / game, fs::copy_options::recursive);
}

std::string TestData(const std::string& relative) {
    std::ifstream in(fs::path(OLVEX_QDX_TEST_DATA) / relative, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string Noise(size_t size, uint8_t seed) {
    std::string bytes(size, '\0');
    uint32_t x = 0x9E3779B9u ^ seed;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat quickly; the lowest
        // one merely alternates. Equal size and seed give equal bytes on every run.
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

} // namespace qdxtest
