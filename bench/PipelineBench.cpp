// Times a whole run of Olvex_campaign on generated game folders against its
// floor and two public yardsticks over the same files. The floor
// (FloorPack.cpp) does the tool's work and nothing more; its package is
// compared with the tool's outside the seal, as a check. The yardsticks are
// `tar -cf` of the content folders, and `cat` of every file into one output
// file (one read and one write of every byte). The commands alternate within
// one run of this program; each case prints the median wall time of each, the
// ratios and the tool's peak resident memory. A tool run under a runner (wine
// for a Windows build) is timed with its standard output to the null device
// and to a file. It measures; it passes or fails nothing.
//
// Every command runs under a fresh exec of this program in its launcher mode,
// which forks and execs the command and reports the wall time and the wait4
// usage of that one process. A child's peak resident size includes what its
// parent had resident when it forked; the launcher has next to nothing, the
// benchmark itself (with its lists of files) would have more.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* kLauncherFlag = "--measure-child";
constexpr const char* kCampaign = "Bench";
constexpr const char* kCode = "BN";
constexpr const char* kVersion = "1.0";
constexpr const char* kToolName = "Olvex_campaign";
constexpr int kDefaultRuns = 5;
constexpr size_t kBlock = 1 << 20;

volatile sig_atomic_t Interrupted = 0;

void OnSignal(int) {
    Interrupted = 1;
}

// ---- launcher mode ---------------------------------------------------------

// Opens the target of a standard stream: "null", "w:PATH" (truncate) or
// "a:PATH" (continue at the end).
int OpenStreamTarget(const char* spec) {
    if (std::strcmp(spec, "null") == 0) {
        return open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    if (std::strncmp(spec, "w:", 2) == 0) {
        return open(spec + 2, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (std::strncmp(spec, "a:", 2) == 0) {
        // At the end, but not in append mode: cat copies into a file in append
        // mode by reading and writing, and otherwise with copy_file_range, so
        // each of several cats works as one cat over all the files would.
        const int fd = open(spec + 2, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0 && lseek(fd, 0, SEEK_END) < 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
    errno = EINVAL;
    return -1;
}

int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// argv: self --measure-child RESULT_FD FOLDER STDOUT STDERR PROGRAM ARGS...
// Runs PROGRAM in FOLDER with standard input from /dev/null and writes
// "STATUS NANOSECONDS MAXRSS_KIB" to RESULT_FD. STATUS is the exit status, or
// minus the signal that ended the program; 127 when it could not be run.
int RunLauncher(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "%s: too few arguments\n", kLauncherFlag);
        return 2;
    }
    const int resultFd = std::atoi(argv[2]);
    if (fcntl(resultFd, F_SETFD, FD_CLOEXEC) != 0 || chdir(argv[3]) != 0) {
        std::fprintf(stderr, "%s: cannot enter %s: %s\n", kLauncherFlag, argv[3],
                     std::strerror(errno));
        return 2;
    }
    // From before the output is opened: a command run by hand pays for
    // cutting its last output to nothing, whoever opens it.
    const int64_t start = NowNs();
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = OpenStreamTarget(argv[4]);
    const int err = OpenStreamTarget(argv[5]);
    if (in < 0 || out < 0 || err < 0) {
        std::fprintf(stderr, "%s: cannot open %s or %s: %s\n", kLauncherFlag, argv[4], argv[5],
                     std::strerror(errno));
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "%s: fork: %s\n", kLauncherFlag, std::strerror(errno));
        return 2;
    }
    if (pid == 0) {
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
            _exit(126);
        }
        execvp(argv[6], argv + 6);
        dprintf(2, "cannot run %s: %s\n", argv[6], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            return 2;
        }
    }
    const int64_t elapsed = NowNs() - start;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%d %" PRId64 " %ld\n", code, elapsed,
                                static_cast<long>(usage.ru_maxrss));
    return write(resultFd, line, static_cast<size_t>(n)) == n ? 0 : 2;
}

// ---- helpers ---------------------------------------------------------------

std::string SelfPath() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return {};
    }
    return std::string(buffer, static_cast<size_t>(n));
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Decimal units, as file sizes are usually quoted.
std::string FormatBytes(uint64_t n) {
    char text[32];
    if (n >= 1000000000ULL) {
        std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(n) / 1e9);
    } else if (n >= 1000000ULL) {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(n) / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(n) / 1e3);
    }
    return text;
}

std::string Mib(long kib) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(kib) / 1024.0);
    return text;
}

const char* FileSystemName(const std::string& folder) {
    struct statfs fs {};
    if (statfs(folder.c_str(), &fs) != 0) {
        return "unknown file system";
    }
    switch (static_cast<uint64_t>(fs.f_type)) {
    case 0xEF53:
        return "ext4";
    case 0x58465342:
        return "xfs";
    case 0x9123683E:
        return "btrfs";
    case 0x01021994:
        return "tmpfs";
    case 0x794C7630:
        return "overlayfs";
    case 0x2FC12FC1:
        return "zfs";
    case 0x6969:
        return "nfs";
    default:
        return "other file system";
    }
}

bool MakeFolders(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            const std::string part = path.substr(0, at);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
                std::fprintf(stderr, "cannot create %s: %s\n", part.c_str(), std::strerror(errno));
                return false;
            }
        }
    }
    return true;
}

// Removes a folder tree; true when it is gone.
bool RemoveTree(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        return unlink(path.c_str()) == 0 || errno == ENOENT;
    }
    bool ok = true;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        const std::string child = Join(path, entry->d_name);
        struct stat st {};
        if (lstat(child.c_str(), &st) != 0) {
            ok = false;
        } else if (S_ISDIR(st.st_mode)) {
            ok = RemoveTree(child) && ok;
        } else if (unlink(child.c_str()) != 0) {
            ok = false;
        }
    }
    closedir(dir);
    return rmdir(path.c_str()) == 0 && ok;
}

void RemoveFile(const std::string& path) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        std::fprintf(stderr, "cannot remove %s: %s\n", path.c_str(), std::strerror(errno));
    }
}

// Writes the page cache's dirty data of the file system that holds the folder,
// so that no command pays for the previous one's writes.
void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
}

// Deterministic filler, so that every run of the benchmark packs the same bytes.
class Filler {
  public:
    explicit Filler(uint64_t seed) : State(seed) {}
    uint64_t Next() {
        uint64_t z = (State += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    void Fill(char* data, size_t size) {
        size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            const uint64_t v = Next();
            std::memcpy(data + at, &v, 8);
        }
        for (const uint64_t v = Next(); at < size; ++at) {
            data[at] = static_cast<char>(v >> (8 * (at % 8)));
        }
    }

  private:
    uint64_t State;
};

void PutLe32(char* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<char>(v >> (8 * i));
    }
}

void PutLe16(char* at, uint16_t v) {
    at[0] = static_cast<char>(v);
    at[1] = static_cast<char>(v >> 8);
}

// A 16-bit mono PCM sound of exactly `size` bytes (at least 44): a RIFF WAVE
// file with a 16-byte "fmt " chunk and a "data" chunk, so that the tool makes
// its header copy.
std::string MakeWav(uint32_t size, Filler& filler) {
    std::string bytes(size, '\0');
    char* p = bytes.data();
    std::memcpy(p, "RIFF", 4);
    PutLe32(p + 4, size - 8);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    PutLe32(p + 16, 16);
    PutLe16(p + 20, 1);     // PCM
    PutLe16(p + 22, 1);     // mono
    PutLe32(p + 24, 22050); // samples per second
    PutLe32(p + 28, 44100); // bytes per second
    PutLe16(p + 32, 2);     // block alignment
    PutLe16(p + 34, 16);    // bits per sample
    std::memcpy(p + 36, "data", 4);
    PutLe32(p + 40, size - 44);
    filler.Fill(p + 44, size - 44);
    return bytes;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// ---- the cases -------------------------------------------------------------

struct CaseFile {
    std::string Path; // relative to the game folder, '/' between folders
    uint64_t Size;
};

struct Case {
    int Number;
    const char* Title;
    std::vector<CaseFile> Files;
    std::vector<std::string> Roots; // what tar archives
    uint64_t Bytes = 0;
};

std::string SettingsPath() {
    return std::string("Data/CampaignData/") + kCampaign + ".ini";
}

std::string SettingsText() {
    return std::string("[Campaign]\r\nName=") + kCampaign + "\r\nMissions=1\r\n";
}

Case MakeCase(int number) {
    Case c;
    c.Number = number;
    c.Files.push_back({SettingsPath(), SettingsText().size()});
    c.Roots.push_back(SettingsPath());
    const std::string audio = std::string("Audio/") + kCampaign;
    if (number == 1) {
        c.Title = "1.05 GB: six 160 MiB .bik and 200 WAVs of 200 KiB";
        const std::string movies = std::string("Cinematics/") + kCampaign;
        for (int i = 1; i <= 6; ++i) {
            c.Files.push_back({movies + "/Movie" + std::to_string(i) + ".bik", 160ULL << 20});
        }
        for (int i = 0; i < 200; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/Sound%03d.wav", i);
            c.Files.push_back({audio + name, 200ULL << 10});
        }
        c.Roots.push_back(audio);
        c.Roots.push_back(movies);
    } else {
        const int folders = number == 2 ? 40 : 200;
        c.Title = number == 2 ? "20,000 WAVs of 250-650 bytes in 40 folders"
                              : "100,000 WAVs of 250-650 bytes in 200 folders";
        Filler sizes(static_cast<uint64_t>(number));
        for (int f = 0; f < folders; ++f) {
            for (int i = 0; i < 500; ++i) {
                char name[48];
                std::snprintf(name, sizeof name, "/Lines%03d/Line%04d.wav", f, i);
                c.Files.push_back({audio + name, 250 + sizes.Next() % 401});
            }
        }
        c.Roots.push_back(audio);
    }
    for (const CaseFile& file : c.Files) {
        c.Bytes += file.Size;
    }
    return c;
}

// What the case needs on disk at its peak: the files themselves in whole
// blocks, the tool's staging file, its layout file and its package (each
// packet padded to 2048 bytes, plus the tables), and a margin.
uint64_t SpaceNeeded(const Case& c) {
    uint64_t onDisk = 0;
    uint64_t padded = 0;
    for (const CaseFile& file : c.Files) {
        onDisk += (file.Size + 4095) / 4096 * 4096 + 4096;
        padded += (file.Size + 2047) / 2048 * 2048 + 128;
    }
    return onDisk + c.Bytes + 2 * padded + (256ULL << 20);
}

bool Generate(const Case& c, const std::string& game) {
    Filler filler(0x5EED0000ULL + static_cast<uint64_t>(c.Number));
    char* block = new (std::nothrow) char[kBlock];
    if (block == nullptr) {
        std::fprintf(stderr, "out of memory\n");
        return false;
    }
    std::string lastFolder;
    bool ok = true;
    for (const CaseFile& file : c.Files) {
        const std::string path = Join(game, file.Path);
        const std::string folder = FolderOf(path);
        if (folder != lastFolder) {
            if (!MakeFolders(folder)) {
                ok = false;
                break;
            }
            lastFolder = folder;
        }
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::fprintf(stderr, "cannot create %s: %s\n", path.c_str(), std::strerror(errno));
            ok = false;
            break;
        }
        bool written = true;
        if (file.Path == SettingsPath()) {
            const std::string text = SettingsText();
            written = WriteAll(fd, text.data(), text.size());
        } else if (file.Path.ends_with(".wav")) {
            const std::string wav = MakeWav(static_cast<uint32_t>(file.Size), filler);
            written = WriteAll(fd, wav.data(), wav.size());
        } else {
            for (uint64_t left = file.Size; written && left > 0;) {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(left, kBlock));
                filler.Fill(block, n);
                if (left == file.Size) {
                    std::memcpy(block, "BIKi", 4);
                }
                written = WriteAll(fd, block, n);
                left -= n;
            }
        }
        if (close(fd) != 0 || !written) {
            std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
            ok = false;
            break;
        }
    }
    delete[] block;
    return ok;
}

// ---- running the commands --------------------------------------------------

struct Measurement {
    int Status = -1;
    double Seconds = 0;
    long MaxRssKib = 0;
};

// One process of a command: its arguments and where its standard output goes.
struct Step {
    std::vector<std::string> Argv;
    std::string Stdout; // a launcher stream target
};

struct Command {
    const char* Name;
    std::vector<Step> Steps;
    std::vector<std::string> Outputs; // removed before each run
};

struct Context {
    std::string Self;
    std::string Tool;
    std::string Other;  // another build of the tool, timed beside it; empty if none
    std::string Floor;  // the floor program (FloorPack.cpp)
    std::string Runner; // what runs the tool, such as wine; empty for none
    std::string Root;   // the benchmark's own folder
    std::string Game;   // the game folder inside it
    std::string ErrorLog;
};

bool RunStep(const Context& ctx, const Step& step, const std::string& stdoutTarget,
             Measurement& m) {
    std::vector<std::string> args = {ctx.Self, kLauncherFlag, "3",
                                     ctx.Game, stdoutTarget,  "w:" + ctx.ErrorLog};
    args.insert(args.end(), step.Argv.begin(), step.Argv.end());
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The result pipe becomes descriptor 3 of the launcher, kept across exec.
        if (fds[1] == 3 ? fcntl(3, F_SETFD, 0) != 0 : dup2(fds[1], 3) < 0) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string reply;
    char buffer[128];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        reply.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    long long ns = 0;
    if (std::sscanf(reply.c_str(), "%d %lld %ld", &m.Status, &ns, &m.MaxRssKib) != 3) {
        std::fprintf(stderr, "the launcher for %s gave no result\n", step.Argv[0].c_str());
        return false;
    }
    m.Seconds = static_cast<double>(ns) / 1e9;
    return true;
}

void ShowErrorLog(const Context& ctx) {
    FILE* log = std::fopen(ctx.ErrorLog.c_str(), "r");
    if (log == nullptr) {
        return;
    }
    char line[512];
    for (int lines = 0; lines < 20 && std::fgets(line, sizeof line, log) != nullptr; ++lines) {
        std::fprintf(stderr, "    %s", line);
    }
    std::fclose(log);
}

// Runs every step of a command; the times add up, the peak is the largest
// of the steps. fresh: the outputs of earlier runs are removed and the file
// system synced first, for the warm-up; the timed runs leave them, so that
// each command writes over its last output as it does when run by hand.
//
// Removing and syncing before every timed run made the ratios those of a
// machine that no command has written to: tar's one output, removed and
// synced beforehand, stayed in memory for the whole run, while the tool's
// staging and layout files (twice tar's bytes, made and cut within its own
// run) met the write-back that syncing had kept from tar. Run by hand, every
// command shares in the write-back of the ones before it and cuts its own
// last output: tar took 0.7 s after a sync against 1.3 s in turns, the tool
// about the same either way.
bool RunCommand(const Context& ctx, const Command& command, const std::string& firstStdout,
                bool fresh, Measurement& total) {
    if (fresh) {
        for (const std::string& output : command.Outputs) {
            RemoveFile(output);
        }
        SyncFolder(ctx.Root);
    }
    total = Measurement{};
    total.Status = 0;
    for (size_t i = 0; i < command.Steps.size(); ++i) {
        const Step& step = command.Steps[i];
        Measurement m;
        if (!RunStep(ctx, step, i == 0 && !firstStdout.empty() ? firstStdout : step.Stdout, m)) {
            return false;
        }
        total.Seconds += m.Seconds;
        total.MaxRssKib = std::max(total.MaxRssKib, m.MaxRssKib);
        if (m.Status != 0) {
            total.Status = m.Status;
            std::fprintf(stderr, "%s ended with status %d", step.Argv[0].c_str(), m.Status);
            std::fprintf(stderr, m.Status == 127 ? " (it could not be run)\n" : "\n");
            ShowErrorLog(ctx);
            return false;
        }
    }
    return true;
}

// cat in as many processes as the limit on argument size needs, all writing
// into the same output file.
std::vector<Step> CatSteps(const Case& c, const std::string& output) {
    size_t budget = 1 << 20;
    const long argMax = sysconf(_SC_ARG_MAX);
    if (argMax > 0) {
        size_t environment = 0;
        for (char** e = environ; *e != nullptr; ++e) {
            environment += std::strlen(*e) + 1 + sizeof(char*);
        }
        const size_t room = static_cast<size_t>(argMax) / 2;
        budget = room > environment + 65536 ? std::min(budget, room - environment - 65536) : 4096;
    }
    std::vector<Step> steps;
    size_t used = budget;
    for (const CaseFile& file : c.Files) {
        const size_t cost = file.Path.size() + 1 + sizeof(char*);
        if (used + cost > budget) {
            steps.push_back({{"cat"}, (steps.empty() ? "w:" : "a:") + output});
            used = 0;
        }
        steps.back().Argv.push_back(file.Path);
        used += cost;
    }
    return steps;
}

double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The commands of a case, by their place in CaseResult::Median.
enum Role { kTool, kFloor, kTar, kCat, kOther, kToolToFile, kRoles };
const char* const kRoleNames[kRoles] = {"tool", "floor", "tar", "cat", "other", "tool>file"};

struct CaseResult {
    int Number;
    const char* Title;
    bool Measured = false;
    std::string Skipped;
    std::string FloorCheck; // whether the floor's package is the tool's
    double Median[kRoles] = {};
    long RssKib[kRoles] = {};
};

// The package bytes outside the seal fields (offsets 4 to 7 and 16 to 35)
// of two files, compared; empty when they are the same, else what differs.
std::string CompareOutsideSeal(const std::string& a, const std::string& b) {
    FILE* fa = std::fopen(a.c_str(), "rb");
    FILE* fb = std::fopen(b.c_str(), "rb");
    std::string verdict;
    if (fa == nullptr || fb == nullptr) {
        verdict = "cannot open " + (fa == nullptr ? a : b);
    }
    std::vector<char> ba(kBlock), bb(kBlock);
    for (uint64_t at = 0; verdict.empty();) {
        const size_t na = std::fread(ba.data(), 1, kBlock, fa);
        const size_t nb = std::fread(bb.data(), 1, kBlock, fb);
        for (size_t k = 0; k < std::min(na, nb) && verdict.empty(); ++k) {
            const uint64_t offset = at + k;
            const bool seal = (offset >= 4 && offset < 8) || (offset >= 16 && offset < 36);
            if (!seal && ba[k] != bb[k]) {
                verdict = "differs at offset " + std::to_string(offset);
            }
        }
        if (verdict.empty() && na != nb) {
            verdict = "lengths differ";
        }
        if (na == 0 || na != nb) {
            break;
        }
        at += na;
    }
    if (fa != nullptr) {
        std::fclose(fa);
    }
    if (fb != nullptr) {
        std::fclose(fb);
    }
    return verdict;
}

// The tool's command line: under the runner when one is given.
std::vector<std::string> ToolArgv(const Context& ctx, const std::string& tool) {
    std::vector<std::string> argv;
    if (!ctx.Runner.empty()) {
        argv.push_back(ctx.Runner);
    }
    argv.insert(argv.end(), {tool, kCode, kVersion, kCampaign});
    return argv;
}

// Generates, times and removes one case.
bool RunCase(const Context& ctx, const Case& c, int runs, CaseResult& result) {
    std::printf("\ncase %d: %s\n", c.Number, c.Title);
    std::printf("  %zu files, %s; generating...\n", c.Files.size(), FormatBytes(c.Bytes).c_str());
    std::fflush(stdout);
    if (!MakeFolders(ctx.Game) || !Generate(c, ctx.Game)) {
        RemoveTree(ctx.Game);
        return false;
    }
    SyncFolder(ctx.Root);

    const std::string package = Join(ctx.Game, std::string(kCampaign) + ".QDX");
    const std::string floorPackage = Join(ctx.Root, "floor.QDX");
    const std::string tarOut = Join(ctx.Root, "bench.tar");
    const std::string catOut = Join(ctx.Root, "bench.cat");
    const std::string toolOut = Join(ctx.Root, "tool-output.txt");
    Command commands[kRoles];
    std::vector<Role> roles = {kTool, kFloor, kTar, kCat};
    commands[kTool].Name = kRoleNames[kTool];
    commands[kTool].Steps.push_back({ToolArgv(ctx, ctx.Tool), "null"});
    commands[kTool].Outputs = {package, Join(ctx.Game, "Olvex_campaign_temp_file.bin"),
                               Join(ctx.Game, "Olvex_campaign_temp_file.tmp"),
                               Join(ctx.Game, "header_info_temp_file.bin")};
    commands[kFloor].Name = kRoleNames[kFloor];
    commands[kFloor].Steps.push_back(
        {{ctx.Floor, floorPackage, kCode, kVersion, kCampaign}, "null"});
    commands[kFloor].Outputs = {floorPackage};
    commands[kTar].Name = kRoleNames[kTar];
    Step tar{{"tar", "-cf", tarOut}, "null"};
    tar.Argv.insert(tar.Argv.end(), c.Roots.begin(), c.Roots.end());
    commands[kTar].Steps.push_back(tar);
    commands[kTar].Outputs = {tarOut};
    commands[kCat].Name = kRoleNames[kCat];
    commands[kCat].Steps = CatSteps(c, catOut);
    commands[kCat].Outputs = {catOut};
    if (!ctx.Other.empty()) {
        commands[kOther].Name = kRoleNames[kOther];
        commands[kOther].Steps.push_back({ToolArgv(ctx, ctx.Other), "null"});
        commands[kOther].Outputs = commands[kTool].Outputs;
        roles.push_back(kOther);
    }
    if (!ctx.Runner.empty()) {
        // Under the runner, the tool once more with standard output to a file.
        commands[kToolToFile] = commands[kTool];
        commands[kToolToFile].Name = kRoleNames[kToolToFile];
        commands[kToolToFile].Steps[0].Stdout = "w:" + toolOut;
        commands[kToolToFile].Outputs.push_back(toolOut);
        roles.push_back(kToolToFile);
    }
    const int count = static_cast<int>(roles.size());

    bool ok = true;
    // The warm-up: fills the page cache with the files and checks that every
    // command works. The tool's console output goes to a file here, so that
    // a failure can be shown.
    std::printf("  warm-up run of each command (untimed)...\n");
    std::fflush(stdout);
    const std::string toolLog = Join(ctx.Root, "tool-warm-up.txt");
    for (int k = 0; k < count && ok && !Interrupted; ++k) {
        Measurement m;
        const Role role = roles[static_cast<size_t>(k)];
        const bool isTool = role == kTool || role == kOther;
        ok = RunCommand(ctx, commands[role], isTool ? "w:" + toolLog : "", true, m);
        if (!ok && isTool) {
            std::fprintf(stderr, "  the tool's output:\n");
            FILE* log = std::fopen(toolLog.c_str(), "r");
            char line[512];
            std::vector<std::string> tail;
            while (log != nullptr && std::fgets(line, sizeof line, log) != nullptr) {
                tail.emplace_back(line);
                if (tail.size() > 10) {
                    tail.erase(tail.begin());
                }
            }
            if (log != nullptr) {
                std::fclose(log);
            }
            for (const std::string& l : tail) {
                std::fprintf(stderr, "    %s", l.c_str());
            }
        }
    }
    RemoveFile(toolLog);
    SyncFolder(ctx.Root);

    std::vector<double> times[kRoles];
    for (int run = 0; run < runs && ok && !Interrupted; ++run) {
        std::printf("  run %d of %d:", run + 1, runs);
        // The order turns with each run, so that no command always follows
        // the same other one.
        for (int k = 0; k < count && ok && !Interrupted; ++k) {
            const Role role = roles[static_cast<size_t>((run + k) % count)];
            Measurement m;
            ok = RunCommand(ctx, commands[role], "", false, m);
            if (ok) {
                times[role].push_back(m.Seconds);
                result.RssKib[role] = std::max(result.RssKib[role], m.MaxRssKib);
                std::printf(" %s %.3f s", commands[role].Name, m.Seconds);
                std::fflush(stdout);
            }
        }
        std::printf("\n");
    }
    // The floor's package doubles as a check of the tool's.
    if (ok) {
        const std::string differs = CompareOutsideSeal(package, floorPackage);
        result.FloorCheck = differs.empty() ? "same bytes outside the seal" : differs;
        std::printf("  floor's package against the tool's: %s\n", result.FloorCheck.c_str());
    }
    for (const Command& command : commands) {
        for (const std::string& output : command.Outputs) {
            RemoveFile(output);
        }
    }
    if (!RemoveTree(ctx.Game)) {
        std::fprintf(stderr, "cannot remove all of %s\n", ctx.Game.c_str());
        ok = false;
    }
    for (const Role role : roles) {
        ok = ok && times[role].size() == static_cast<size_t>(runs);
    }
    if (!ok) {
        return false;
    }

    for (const Role role : roles) {
        result.Median[role] = MedianOf(times[role]);
    }
    result.Measured = true;
    const double* m = result.Median;
    std::printf("  median of %d: tool %.3f s, floor %.3f s, tar %.3f s, cat %.3f s; tool/floor "
                "%.2f, tool/tar %.2f, tool/cat %.2f; tool peak RSS %s\n",
                runs, m[kTool], m[kFloor], m[kTar], m[kCat], m[kTool] / m[kFloor],
                m[kTool] / m[kTar], m[kTool] / m[kCat], Mib(result.RssKib[kTool]).c_str());
    if (!ctx.Other.empty()) {
        std::printf("  other build: %.3f s, tool/other %.2f, other/floor %.2f, other/tar %.2f, "
                    "other/cat %.2f; other's peak RSS %s\n",
                    m[kOther], m[kTool] / m[kOther], m[kOther] / m[kFloor], m[kOther] / m[kTar],
                    m[kOther] / m[kCat], Mib(result.RssKib[kOther]).c_str());
    }
    if (!ctx.Runner.empty()) {
        std::printf("  under %s: standard output to the null device %.3f s, to a file %.3f s\n",
                    ctx.Runner.c_str(), m[kTool], m[kToolToFile]);
    }
    return true;
}

// ---- options ---------------------------------------------------------------

struct Options {
    std::vector<int> Cases = {1, 2, 3};
    int Runs = kDefaultRuns;
    std::string Folder;
    std::string Tool;
    std::string Other;
    std::string Floor;
    std::string Runner;
    bool RunnerGiven = false;
};

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: olvex_pipeline_bench [--cases LIST] [--runs N] [--folder DIR] "
                 "[--tool PATH]\n"
                 "                            [--other PATH] [--floor PATH] [--runner PROGRAM]\n"
                 "\n"
                 "Times Olvex_campaign against its floor (olvex_floor_pack: the same work and\n"
                 "nothing more), tar -cf and cat of the same files, in game folders that it\n"
                 "generates and removes again.\n"
                 "\n"
                 "  --cases LIST   which cases, comma-separated (default 1,2,3):\n"
                 "                   1  six 160 MiB .bik and 200 WAVs of 200 KiB (1.05 GB;\n"
                 "                      needs about 4.5 GB free)\n"
                 "                   2  20,000 WAVs of 250-650 bytes in 40 folders\n"
                 "                   3  100,000 such WAVs in 200 folders\n"
                 "  --runs N       timed runs of each command per case (default %d)\n"
                 "  --folder DIR   where to generate (default: the folder of this program,\n"
                 "                 else $TMPDIR or /tmp); any mounted file system\n"
                 "  --tool PATH    the tool to time (default: the Olvex_campaign beside\n"
                 "                 this program)\n"
                 "  --other PATH   another build of the tool, timed in the same runs: an\n"
                 "                 older build, or Olvex_campaign_plain (the tool with its\n"
                 "                 fast paths off: no shared blocks, no gathered writes)\n"
                 "  --floor PATH   the floor program (default: the olvex_floor_pack beside\n"
                 "                 this program)\n"
                 "  --runner PROG  runs the tool and the other build, such as wine for a\n"
                 "                 Windows build (default: wine for a tool ending in .exe);\n"
                 "                 the tool is then also timed with its output to a file\n",
                 kDefaultRuns);
}

bool ParseCases(const std::string& text, std::vector<int>& cases) {
    cases.clear();
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        if (item != "1" && item != "2" && item != "3") {
            return false;
        }
        const int number = item[0] - '0';
        if (std::find(cases.begin(), cases.end(), number) == cases.end()) {
            cases.push_back(number);
        }
        at = comma + 1;
    }
    std::sort(cases.begin(), cases.end());
    return !cases.empty();
}

// 0: parsed; 1: help shown; 2: error.
int ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        const bool wantsValue = arg.starts_with("--cases") || arg.starts_with("--runs") ||
                                arg.starts_with("--folder") || arg.starts_with("--tool") ||
                                arg.starts_with("--other") || arg.starts_with("--floor") ||
                                arg.starts_with("--runner");
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 1;
        }
        if (!wantsValue) {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
        const size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            std::fprintf(stderr, "%s needs a value\n", arg.c_str());
            return 2;
        }
        if (arg == "--cases") {
            if (!ParseCases(value, options.Cases)) {
                std::fprintf(stderr, "--cases takes a list of 1, 2 and 3, such as 2,3\n");
                return 2;
            }
        } else if (arg == "--runs") {
            char* end = nullptr;
            const long runs = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || runs < 1 || runs > 1000) {
                std::fprintf(stderr, "--runs takes a number from 1 to 1000\n");
                return 2;
            }
            options.Runs = static_cast<int>(runs);
        } else if (arg == "--folder") {
            options.Folder = value;
        } else if (arg == "--tool") {
            options.Tool = value;
        } else if (arg == "--other") {
            options.Other = value;
        } else if (arg == "--floor") {
            options.Floor = value;
        } else if (arg == "--runner") {
            options.Runner = value;
            options.RunnerGiven = true;
        } else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    return 0;
}

std::string DefaultFolder(const std::string& self) {
    const std::string beside = FolderOf(self);
    if (access(beside.c_str(), W_OK) == 0) {
        return beside;
    }
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

std::string Absolute(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return {};
    }
    std::string result = real;
    std::free(real);
    return result;
}

uint64_t FreeBytes(const std::string& folder, uint64_t* freeInodes) {
    struct statvfs vfs {};
    if (statvfs(folder.c_str(), &vfs) != 0) {
        return 0;
    }
    // File systems that make inodes on demand report none.
    *freeInodes = vfs.f_files == 0 ? UINT64_MAX : vfs.f_favail;
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], kLauncherFlag) == 0) {
        return RunLauncher(argc, argv);
    }
    Options options;
    if (const int parsed = ParseOptions(argc, argv, options); parsed != 0) {
        return parsed == 1 ? 0 : 2;
    }
    Context ctx;
    ctx.Self = SelfPath();
    if (ctx.Self.empty()) {
        std::fprintf(stderr, "cannot find this program's own path\n");
        return 1;
    }
    ctx.Tool = Absolute(options.Tool.empty() ? Join(FolderOf(ctx.Self), kToolName) : options.Tool);
    if (ctx.Tool.empty() || access(ctx.Tool.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "no executable tool at %s; build it or name it with --tool\n",
                     options.Tool.empty() ? Join(FolderOf(ctx.Self), kToolName).c_str()
                                          : options.Tool.c_str());
        return 1;
    }
    if (!options.Other.empty()) {
        ctx.Other = Absolute(options.Other);
        if (ctx.Other.empty() || access(ctx.Other.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "no executable tool at %s\n", options.Other.c_str());
            return 1;
        }
    }
    ctx.Floor = Absolute(options.Floor.empty() ? Join(FolderOf(ctx.Self), "olvex_floor_pack")
                                               : options.Floor);
    if (ctx.Floor.empty() || access(ctx.Floor.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "no floor program at %s; build it or name it with --floor\n",
                     options.Floor.empty() ? Join(FolderOf(ctx.Self), "olvex_floor_pack").c_str()
                                           : options.Floor.c_str());
        return 1;
    }
    ctx.Runner = options.RunnerGiven ? options.Runner
                                     : (ctx.Tool.ends_with(".exe") ? "wine" : std::string());
    const std::string base =
        Absolute(options.Folder.empty() ? DefaultFolder(ctx.Self) : options.Folder);
    if (base.empty()) {
        std::fprintf(stderr, "no folder %s\n", options.Folder.c_str());
        return 1;
    }
    std::string pattern = Join(base, "olvex-pipeline-bench-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot create a folder in %s: %s\n", base.c_str(),
                     std::strerror(errno));
        return 1;
    }
    ctx.Root = pattern;
    ctx.Game = Join(ctx.Root, "game");
    ctx.ErrorLog = Join(ctx.Root, "stderr.txt");

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Stop after the running command and clean up, also when the output is a
    // pipe that closed.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        sigaction(signal, &action, nullptr);
    }

    uint64_t inodes = 0;
    std::printf("Olvex_campaign pipeline benchmark\n");
    std::printf("  tool:       %s\n", ctx.Tool.c_str());
    if (!ctx.Other.empty()) {
        std::printf("  other:      %s\n", ctx.Other.c_str());
    }
    std::printf("  floor:      %s\n", ctx.Floor.c_str());
    if (!ctx.Runner.empty()) {
        std::printf("  runner:     %s (the tool also with its output to a file)\n",
                    ctx.Runner.c_str());
    }
    std::printf("  folder:     %s (%s, %s free)\n", ctx.Root.c_str(), FileSystemName(ctx.Root),
                FormatBytes(FreeBytes(ctx.Root, &inodes)).c_str());
    const char* runsWord = options.Runs == 1 ? "run" : "runs";
    std::printf("  runs:       %d timed %s of each command per case, alternating tool, "
                "floor, tar -cf, cat%s%s (the order turns each run)\n",
                options.Runs, runsWord, ctx.Other.empty() ? "" : ", the other build",
                ctx.Runner.empty() ? "" : ", the tool with its output to a file");
    std::printf("  page cache: warm. Caches cannot be dropped without root; one untimed "
                "warm-up run of each command comes first, after which the file system is "
                "synced once. Timed runs follow one another as run by hand: each command "
                "writes over its last output and shares in the write-back of the ones "
                "before it.\n");
    std::printf("  times:      wall clock of each process from fork to wait4; peak RSS is "
                "wait4's ru_maxrss of the tool's process\n");
    const std::string fsName = FileSystemName(ctx.Root);
    if (fsName == "xfs" || fsName == "btrfs") {
        std::printf("  note:       cat copies with copy_file_range when its output is a file "
                    "(GNU coreutils 9), and on %s that shares blocks where the ranges are "
                    "aligned: its time here is less than one read and one write of every "
                    "byte\n",
                    fsName.c_str());
    }
    // What any program measured this way shows at least: the launcher's
    // resident pages that the fork copies, and the program's own start.
    Measurement floor;
    if (MakeFolders(ctx.Game) && RunStep(ctx, Step{{"true"}, "null"}, "null", floor) &&
        floor.Status == 0) {
        std::printf("  RSS floor:  %s (the program true, measured the same way)\n",
                    Mib(floor.MaxRssKib).c_str());
    }
    RemoveTree(ctx.Game);
    std::fflush(stdout);

    std::vector<CaseResult> results;
    int status = 0;
    for (const int number : options.Cases) {
        if (Interrupted) {
            break;
        }
        const Case c = MakeCase(number);
        CaseResult result;
        result.Number = c.Number;
        result.Title = c.Title;
        const uint64_t needed = SpaceNeeded(c);
        const uint64_t available = FreeBytes(ctx.Root, &inodes);
        if (available < needed) {
            result.Skipped = "skipped: needs " + FormatBytes(needed) + " free, " + ctx.Root +
                             " has " + FormatBytes(available);
        } else if (inodes < c.Files.size() + 1000) {
            result.Skipped = "skipped: needs " + std::to_string(c.Files.size() + 1000) +
                             " free inodes, the file system has " + std::to_string(inodes);
        }
        if (!result.Skipped.empty()) {
            std::printf("\ncase %d: %s\n  %s\n", c.Number, c.Title, result.Skipped.c_str());
        } else if (!RunCase(ctx, c, options.Runs, result)) {
            result.Skipped = Interrupted ? "interrupted" : "not measured: a command failed";
            std::printf("  %s\n", result.Skipped.c_str());
            status = 1;
        }
        results.push_back(result);
    }

    if (!RemoveTree(ctx.Root)) {
        std::fprintf(stderr, "cannot remove all of %s\n", ctx.Root.c_str());
        status = 1;
    }

    std::printf("\nMedians of %d %s (%s, warm page cache)\n\n", options.Runs, runsWord,
                FileSystemName(base));
    const bool other = !ctx.Other.empty();
    const bool runner = !ctx.Runner.empty();
    std::printf("| case | tool | floor | `tar -cf` | `cat` | tool / floor | tool / `tar -cf` | "
                "tool / `cat` | tool peak RSS | floor's package |%s%s\n",
                other ? " other | tool / other | other / floor | other peak RSS |" : "",
                runner ? " tool, output to a file |" : "");
    std::printf("|---|---|---|---|---|---|---|---|---|---|%s%s\n", other ? "---|---|---|---|" : "",
                runner ? "---|" : "");
    for (const CaseResult& r : results) {
        if (!r.Measured) {
            std::printf("| %s | %s | | | | | | | | |%s%s\n", r.Title, r.Skipped.c_str(),
                        other ? " | | | |" : "", runner ? " |" : "");
            continue;
        }
        const double* m = r.Median;
        std::printf("| %s | %.3f s | %.3f s | %.3f s | %.3f s | %.2f | %.2f | %.2f | %s | %s |",
                    r.Title, m[kTool], m[kFloor], m[kTar], m[kCat], m[kTool] / m[kFloor],
                    m[kTool] / m[kTar], m[kTool] / m[kCat], Mib(r.RssKib[kTool]).c_str(),
                    r.FloorCheck.c_str());
        if (other) {
            std::printf(" %.3f s | %.2f | %.2f | %s |", m[kOther], m[kTool] / m[kOther],
                        m[kOther] / m[kFloor], Mib(r.RssKib[kOther]).c_str());
        }
        if (runner) {
            std::printf(" %.3f s |", m[kToolToFile]);
        }
        std::printf("\n");
    }
    if (Interrupted) {
        return 130;
    }
    return status;
}
