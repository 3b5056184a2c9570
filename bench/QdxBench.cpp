// Times Olvex_qdx on generated packages against tar over the same files:
// extract against `tar -xf`, verify against a game folder against `tar -df`,
// list against `tar -tf`; extract and verify with the game folder both with
// one worker (--jobs 1) and with the default workers. The sides of a
// comparison alternate within one run of this program, the order turning
// with each run; each command prints the median wall time of each side, its
// ratio to tar's and the peak resident memory. It measures; it passes or
// fails nothing.
//
// The packages are made by Olvex_campaign from generated game folders, the
// archives by `tar -cf` of the same folders; neither is timed. Every command
// runs under a fresh exec of this program in its launcher mode, which forks
// and execs the command and reports its wall time and the wait4 usage of that
// one process, so that the peak resident size holds nothing of this
// program's own lists.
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
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs in two roles, chosen in main by the first argument: the benchmark itself, or the launcher
// that measures a single command. The benchmark fills a Context with absolute paths and a fresh
// temporary root, then hands each chosen case to RunCase, which generates, packs and archives the
// files and passes its comparisons to Compare. From there RunSide prepares the disk and
// RunMeasured executes this program again as RunLauncher, whose one line of text comes back
// through a pipe and becomes a Measurement. Signals only set Interrupted, which the loops poll, so
// the generated files are removed by ordinary code on the way out.
constexpr const char* kLauncherFlag = "--measure-child";
constexpr const char* kCampaign = "Bench";
// An odd number makes the median a time that was really measured rather than a mean of two.
constexpr int kDefaultRuns = 3;

// volatile sig_atomic_t is the type that a signal handler may write while the main code reads it.
volatile sig_atomic_t Interrupted = 0;

void OnSignal(int) {
    Interrupted = 1;
}

int64_t NowNs() {
    // The monotonic clock does not jump when the system time is set, so a difference of two
    // readings is a true duration.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// argv: self --measure-child RESULT_FD FOLDER PROGRAM ARGS...
// Runs PROGRAM in FOLDER with its standard streams on /dev/null and writes
// "STATUS NANOSECONDS MAXRSS_KIB" to RESULT_FD.
int RunLauncher(int argc, char** argv) {
    // Four fixed arguments and at least the program name must be there: argv[4] is executed, and
    // what follows it is passed on as its arguments.
    if (argc < 5) {
        return 2;
    }
    const int resultFd = std::atoi(argv[2]);
    // The result descriptor must not reach the measured command: a process that it left behind
    // would hold the pipe open, and the reader in RunMeasured waits for the end of the pipe.
    if (fcntl(resultFd, F_SETFD, FD_CLOEXEC) != 0 || chdir(argv[3]) != 0) {
        return 2;
    }
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) {
        return 2;
    }
    // The clock starts before the fork, so the time covers the fork, the exec and the command's
    // whole life up to its reaping.
    const int64_t start = NowNs();
    const pid_t pid = fork();
    if (pid < 0) {
        return 2;
    }
    if (pid == 0) {
        // dup2 clears the close-on-exec flag on the copies, so streams 0 to 2 survive the exec
        // while the original descriptor closes. Status 126 or 127 tells RunSide that the command
        // never started, as in a shell.
        if (dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) {
            _exit(126);
        }
        // The search through PATH finds plain names such as tar; the tools come as absolute paths,
        // which still hold after the chdir above.
        execvp(argv[4], argv + 4);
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
    // A normal end gives its exit status, 0 to 255; an end by a signal gives the negated signal
    // number, so SIGKILL shows as -9 and cannot be mistaken for an exit status.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%d %" PRId64 " %ld\n", code, elapsed,
                                static_cast<long>(usage.ru_maxrss));
    // The line is far shorter than a pipe's atomic write limit, so one write carries it whole;
    // anything less counts as a failure.
    return write(resultFd, line, static_cast<size_t>(n)) == n ? 0 : 2;
}

// ---- helpers ---------------------------------------------------------------

std::string SelfPath() {
    char buffer[4096];
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // failure gives an empty string.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // Examples: "a/b" gives "a", "/a" gives "/" and "a" gives ".", so the result can be opened or
    // joined in each case.
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
    // An empty folder adds no slash, since that would turn a relative name into one at the root.
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool MakeFolders(const std::string& path) {
    // Creates each prefix in turn: "a/b/c" makes "a", "a/b" and "a/b/c". Starting at 1 keeps the
    // leading slash of an absolute path from giving an empty prefix, and a folder that exists
    // already is accepted.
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

// Removes what it can and goes on after a failure, which only turns the result false. A path that
// opendir cannot open is unlinked as a file, and one that does not exist counts as removed, so
// callers need not know whether it was ever made.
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
        // lstat does not follow symbolic links, so a link found inside the tree is unlinked itself
        // and its target is left alone.
        if (lstat(child.c_str(), &st) != 0) {
            ok = false;
        } else if (S_ISDIR(st.st_mode)) {
            // The recursive call stands first: with ok in front, one earlier failure would skip
            // the removal of the remaining subfolders.
            ok = RemoveTree(child) && ok;
        } else if (unlink(child.c_str()) != 0) {
            ok = false;
        }
    }
    closedir(dir);
    return rmdir(path.c_str()) == 0 && ok;
}

// Flushes the whole file system that holds the folder, so that pending writes of one command are
// not written out during the next one's timing. It is best effort: a failure is ignored.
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
    // State advances by a fixed odd step, so it passes through all 2^64 values before it repeats;
    // the shifts and multiplications scramble a copy and leave State itself alone.
    uint64_t Next() {
        uint64_t z = (State += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    void Fill(std::string& bytes, size_t from) {
        // One draw is spent per byte and only its low 8 bits are kept. The draws are shared with
        // the file sizes in Generate, so changing one size or the order of the files changes the
        // bytes that follow.
        for (size_t at = from; at < bytes.size(); ++at) {
            bytes[at] = static_cast<char>(Next());
        }
    }

  private:
    uint64_t State;
};

bool WriteFile(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from what was taken. On
        // failure the partial file stays for the caller's cleanup.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at the close, so its result decides too.
    return close(fd) == 0;
}

// A RIFF WAVE sound of `size` bytes (at least 44), so that the packer makes
// its header copy as for a real one.
std::string MakeWav(uint32_t size, Filler& filler) {
    std::string bytes(size, '\0');
    // Stores the value with its low byte first, as RIFF wants it: 16 becomes the bytes 16, 0, 0,
    // 0.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<char>(v >> (8 * i));
        }
    };
    std::memcpy(bytes.data(), "RIFF", 4);
    // The RIFF length leaves out its own 8-byte head, and the data length at 40 leaves out the 44
    // header bytes: a file of 250 bytes stores 242 and 206. A size below 44 would wrap the second
    // number.
    put32(4, size - 8);
    std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    // One 32-bit store fills two neighbouring 16-bit fields, the lower half going to the lower
    // offset: here format 1 at 20 and one channel at 22.
    put32(20, 0x00010001); // PCM, mono
    put32(24, 22050);
    // Bytes per second: 22050 samples of 2 bytes each.
    put32(28, 44100);
    put32(32, 0x00100002); // block alignment 2, 16 bits
    std::memcpy(bytes.data() + 36, "data", 4);
    put32(40, size - 44);
    filler.Fill(bytes, 44);
    return bytes;
}

// ---- the cases -------------------------------------------------------------

struct Case {
    int Number;
    const char* Title;
    int Folders;       // sound folders
    int FilesPer;      // sounds in each
    uint64_t BigBytes; // sixteen cinematics of this size, if not 0
};

const Case kCases[] = {
    {1, "100,000 WAVs of 250-650 bytes in 200 folders", 200, 500, 0},
    {2, "20,000 WAVs of 250-650 bytes in one folder", 1, 20000, 0},
    {3, "1 GiB: 16 cinematics of 64 MiB and 1,000 WAVs", 10, 100, 64ull << 20},
};

bool Generate(const Case& c, const std::string& game) {
    // The case number is part of the seed, so each case has its own bytes and gets the same ones
    // whether or not other cases ran before it.
    Filler filler(0x5EED0000ULL + static_cast<uint64_t>(c.Number));
    const std::string settings = Join(game, std::string("Data/CampaignData/") + kCampaign + ".ini");
    if (!MakeFolders(FolderOf(settings)) || !WriteFile(settings, "[Campaign]\r\nName=Bench\r\n")) {
        return false;
    }
    for (int f = 0; f < c.Folders && !Interrupted; ++f) {
        char folder[64];
        std::snprintf(folder, sizeof folder, "Audio/%s/Lines%03d", kCampaign, f);
        const std::string path = Join(game, folder);
        if (!MakeFolders(path)) {
            return false;
        }
        for (int i = 0; i < c.FilesPer; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Line%05d.wav", i);
            // The remainder runs from 0 to 400, so sizes run from 250 to 650 bytes, above the 44
            // that MakeWav needs.
            const uint32_t size = 250 + static_cast<uint32_t>(filler.Next() % 401);
            if (!WriteFile(Join(path, name), MakeWav(size, filler))) {
                return false;
            }
        }
    }
    if (c.BigBytes > 0) {
        const std::string movies = Join(game, std::string("Cinematics/") + kCampaign);
        if (!MakeFolders(movies)) {
            return false;
        }
        // One block in memory serves the sixteen files, so the random bytes are drawn once.
        std::string block(c.BigBytes, '\0');
        filler.Fill(block, 0);
        for (int k = 0; k < 16; ++k) {
            // A different first byte, 'A' to 'P', keeps the sixteen files from being identical.
            block[0] = static_cast<char>('A' + k);
            if (!WriteFile(Join(movies, "Movie" + std::to_string(k) + ".bik"), block)) {
                return false;
            }
        }
    }
    // An interrupt leaves the folder incomplete, so it is reported as a failure and RunCase does
    // not pack it.
    return !Interrupted;
}

// ---- running the commands --------------------------------------------------

struct Measurement {
    // An exit status, or a negated signal number as RunLauncher writes it.
    int Status = -1;
    double Seconds = 0;
    long MaxRssKib = 0;
};

// Self, Qdx, Packer and Root must be absolute, because the launcher changes its folder before it
// executes the command.
struct Context {
    std::string Self;
    std::string Qdx;
    std::string Packer;
    std::string Root;
};

bool RunMeasured(const Context& ctx, const std::string& folder,
                 const std::vector<std::string>& command, Measurement& m) {
    // The "3" is the descriptor number on which the child below places the pipe's write end; the
    // two must agree.
    std::vector<std::string> args = {ctx.Self, kLauncherFlag, "3", folder};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change from here until the
    // exec.
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        // If the write end is already 3, dup2 onto itself would do nothing and leave close-on-exec
        // set, so the flag is cleared by hand. Otherwise dup2 makes a copy at 3 without the flag.
        if (fds[1] == 3 ? fcntl(3, F_SETFD, 0) != 0 : dup2(fds[1], 3) < 0) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        // _exit skips the flushing of stdio: the child has a copy of the parent's unflushed
        // progress text, which exit would print a second time.
        _exit(127);
    }
    // The parent must give up its own write end, or the read loop below would never see the end of
    // the pipe.
    close(fds[1]);
    std::string reply;
    char buffer[128];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        // The signal handlers are installed without SA_RESTART, so a read can stop with EINTR; it
        // is repeated, and the command is still waited for.
        if (n < 0 && errno != EINTR) {
            break;
        }
        if (n > 0) {
            reply.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    long long ns = 0;
    // The reply alone decides: "0 1500000000 20480" means status 0, 1.5 s and 20 MiB. A launcher
    // that failed early wrote nothing, so fewer than three fields are found.
    if (std::sscanf(reply.c_str(), "%d %lld %ld", &m.Status, &ns, &m.MaxRssKib) != 3) {
        return false;
    }
    m.Seconds = static_cast<double>(ns) / 1e9;
    return true;
}

// One side of a comparison: the command, where it runs, and the folder it
// writes into, removed and made anew (untimed) before each run.
struct Side {
    const char* Name;
    std::vector<std::string> Command;
    std::string Folder;
    std::string Output; // empty: none
};

struct Comparison {
    const char* What;
    std::vector<Side> Sides; // the tool's, then tar last
};

// Takes a copy, because it sorts. Three values give the one at index 1, four give the mean of
// those at 1 and 2. The list must not be empty, which Compare checks first.
double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool RunSide(const Context& ctx, const Side& side, Measurement& m) {
    if (!side.Output.empty()) {
        // The output is renewed before the sync below, so the cost of deleting the previous run's
        // files is not charged to this run.
        RemoveTree(side.Output);
        if (!MakeFolders(side.Output)) {
            return false;
        }
    }
    SyncFolder(ctx.Root);
    if (!RunMeasured(ctx, side.Folder, side.Command, m)) {
        std::fprintf(stderr, "  %s could not be run\n", side.Command[0].c_str());
        return false;
    }
    // The tools' "problems found" (1) would be a fault of the benchmark's
    // own making; tar -df says 1 for differences as well.
    if (m.Status != 0) {
        std::fprintf(stderr, "  %s ended with status %d\n", side.Name, m.Status);
        return false;
    }
    return true;
}

bool Compare(const Context& ctx, const Comparison& c, int runs) {
    std::printf("  %s\n", c.What);
    std::fflush(stdout);
    const size_t count = c.Sides.size();
    std::vector<std::vector<double>> times(count);
    std::vector<long> rss(count, 0);
    // One untimed run of each: warms the page cache and checks the commands.
    for (const Side& side : c.Sides) {
        Measurement m;
        if (!RunSide(ctx, side, m)) {
            return false;
        }
    }
    for (int run = 0; run < runs && !Interrupted; ++run) {
        std::printf("    run %d of %d:", run + 1, runs);
        for (size_t k = 0; k < count; ++k) {
            // Rotates the starting side: with three sides the rounds go 0 1 2, then 1 2 0, then 2
            // 0 1, so no side keeps the place after the same neighbour's start or always runs
            // first.
            const size_t which = (static_cast<size_t>(run) + k) % count;
            Measurement m;
            if (!RunSide(ctx, c.Sides[which], m)) {
                return false;
            }
            times[which].push_back(m.Seconds);
            // The peak is the highest over the timed runs, whereas the time is their median.
            rss[which] = std::max(rss[which], m.MaxRssKib);
            std::printf(" %s %.3f s", c.Sides[which].Name, m.Seconds);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    for (const std::vector<double>& side : times) {
        // An interrupt before the first round leaves the lists empty, and there is no median to
        // print. Interrupted is tested only between rounds, so later on the lists have equal
        // lengths.
        if (side.empty() || side.size() != times[0].size()) {
            return false;
        }
    }
    const double tar = MedianOf(times[count - 1]);
    std::printf("    median: %s %.3f s (peak RSS %.1f MiB)", c.Sides[count - 1].Name, tar,
                static_cast<double>(rss[count - 1]) / 1024.0);
    // Stops before the last side, which is tar. A tool time of 0.5 s against 1.0 s for tar prints
    // a ratio of 0.50, so less than 1 means the tool was faster.
    for (size_t k = 0; k + 1 < count; ++k) {
        const double tool = MedianOf(times[k]);
        std::printf("; %s %.3f s (peak RSS %.1f MiB), ratio %.2f", c.Sides[k].Name, tool,
                    static_cast<double>(rss[k]) / 1024.0, tool / tar);
    }
    std::printf("\n");
    for (const Side& side : c.Sides) {
        if (!side.Output.empty()) {
            RemoveTree(side.Output);
        }
    }
    return true;
}

bool RunCase(const Context& ctx, const Case& c, int runs) {
    std::printf("\ncase %d: %s\n  generating, packing and archiving (untimed)...\n", c.Number,
                c.Title);
    std::fflush(stdout);
    const std::string game = Join(ctx.Root, "game");
    const std::string package = Join(game, std::string(kCampaign) + ".QDX");
    const std::string archive = Join(ctx.Root, "bench.tar");
    // From here ok carries the first failure along: the later steps are skipped, but the removal
    // at the end still runs.
    bool ok = Generate(c, game);
    Measurement m;
    // The packer gets no output path; it works in its current folder, so the package is expected
    // inside the game folder.
    ok = ok && RunMeasured(ctx, game, {ctx.Packer, "BN", "1.0", kCampaign}, m) && m.Status == 0;
    // The folders are named one by one, relative to the game folder, which keeps the package lying
    // beside them out of the archive.
    std::vector<std::string> tar = {"tar", "-cf", archive, "Data"};
    tar.push_back("Audio");
    if (c.BigBytes > 0) {
        tar.push_back("Cinematics");
    }
    ok = ok && RunMeasured(ctx, game, tar, m) && m.Status == 0;
    if (!ok) {
        std::fprintf(stderr, "  the case could not be made\n");
    }
    const std::string out = Join(ctx.Root, "out");
    const std::string tarOut = Join(ctx.Root, "tar-out");
    std::vector<Comparison> comparisons;
    // The two tool sides can share one output folder because RunSide renews it before each run.
    // For tar the output is also the working folder, which therefore exists by the time the
    // launcher enters it.
    comparisons.push_back(
        {"extract against tar -xf",
         {{"--jobs 1", {ctx.Qdx, "extract", "--jobs", "1", package, out}, ctx.Root, out},
          {"default", {ctx.Qdx, "extract", package, out}, ctx.Root, out},
          {"tar", {"tar", "-xf", archive}, tarOut, tarOut}}});
    comparisons.push_back(
        {"verify PACKAGE GAME_FOLDER against tar -df",
         {{"--jobs 1", {ctx.Qdx, "verify", "--jobs", "1", package, game}, ctx.Root, ""},
          {"default", {ctx.Qdx, "verify", package, game}, ctx.Root, ""},
          {"tar", {"tar", "-df", archive}, game, ""}}});
    comparisons.push_back({"verify PACKAGE against tar -tf",
                           {{"Olvex_qdx", {ctx.Qdx, "verify", package}, ctx.Root, ""},
                            {"tar", {"tar", "-tf", archive}, ctx.Root, ""}}});
    comparisons.push_back({"list PACKAGE against tar -tf",
                           {{"Olvex_qdx", {ctx.Qdx, "list", package}, ctx.Root, ""},
                            {"tar", {"tar", "-tf", archive}, ctx.Root, ""}}});
    for (const Comparison& comparison : comparisons) {
        if (!ok || Interrupted) {
            break;
        }
        ok = Compare(ctx, comparison, runs);
    }
    // The next case uses the same paths, so files left here would be packed into its package too.
    RemoveTree(game);
    RemoveTree(out);
    RemoveTree(tarOut);
    unlink(archive.c_str());
    return ok;
}

std::string Absolute(const std::string& path) {
    // With a null buffer realpath allocates the result, which must be freed. It fails for a path
    // that does not exist, so an empty result also tells main that a tool is missing.
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return {};
    }
    std::string result = real;
    std::free(real);
    return result;
}

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: olvex_qdx_bench [--cases LIST] [--runs N] [--folder DIR] [--tool PATH]\n"
                 "\n"
                 "Times Olvex_qdx extract, verify and list against tar -xf, -df and -tf of the\n"
                 "same files, in folders that it generates and removes again; extract and\n"
                 "verify with the game folder with --jobs 1 and with the default workers.\n"
                 "\n"
                 "  --cases LIST  which cases, comma-separated (default 1,2,3):\n"
                 "                  1  100,000 WAVs of 250-650 bytes in 200 folders\n"
                 "                  2  20,000 such WAVs in one folder\n"
                 "                  3  1 GiB: 16 cinematics of 64 MiB and 1,000 WAVs\n"
                 "                     (needs about 4.5 GB free)\n"
                 "  --runs N      timed runs of each command (default %d)\n"
                 "  --folder DIR  where to generate (default: the folder of this program)\n"
                 "  --tool PATH   the Olvex_qdx to time (default: the one beside this program;\n"
                 "                the packages are made by the Olvex_campaign beside it)\n",
                 kDefaultRuns);
}

} // namespace

int main(int argc, char** argv) {
    // Tested before the options are parsed, since the measured command's own arguments follow the
    // flag and must not be read as options of the benchmark.
    if (argc >= 2 && std::strcmp(argv[1], kLauncherFlag) == 0) {
        return RunLauncher(argc, argv);
    }
    std::vector<int> cases = {1, 2, 3};
    int runs = kDefaultRuns;
    std::string folder;
    std::string tool;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        }
        // Past --help each option takes a value, so a last argument without one is an error
        // whatever its name.
        if (i + 1 >= argc) {
            Usage(stderr);
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--cases") {
            cases.clear();
            for (char ch : value) {
                // Digits are taken singly. Repeats and order do not matter, because the loop over
                // kCases only asks whether a number is in the list: "3,1,1" runs case 1 and then
                // case 3, once each.
                if (ch >= '1' && ch <= '3') {
                    cases.push_back(ch - '0');
                } else if (ch != ',') {
                    Usage(stderr);
                    return 2;
                }
            }
        } else if (arg == "--runs") {
            // atoi gives 0 for text that is no number, so the test below turns that away as well.
            runs = std::atoi(value.c_str());
            if (runs < 1) {
                Usage(stderr);
                return 2;
            }
        } else if (arg == "--folder") {
            folder = value;
        } else if (arg == "--tool") {
            tool = value;
        } else {
            Usage(stderr);
            return 2;
        }
    }
    Context ctx;
    ctx.Self = SelfPath();
    const std::string beside = FolderOf(ctx.Self);
    ctx.Qdx = Absolute(tool.empty() ? Join(beside, "Olvex_qdx") : tool);
    ctx.Packer = Absolute(Join(beside, "Olvex_campaign"));
    if (ctx.Qdx.empty() || ctx.Packer.empty()) {
        std::fprintf(stderr, "Olvex_qdx or Olvex_campaign is missing beside this program\n");
        return 1;
    }
    std::string pattern =
        Join(Absolute(folder.empty() ? beside : folder), "olvex-qdx-bench-XXXXXX");
    // mkdtemp writes the chosen name over the X characters, so pattern holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot create %s: %s\n", pattern.c_str(), std::strerror(errno));
        return 1;
    }
    ctx.Root = pattern;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SIGPIPE is caught too, so that a closed reader of the output does not end the program before
    // its files are removed. An exec resets caught signals to their default, so the commands can
    // still be stopped.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        sigaction(signal, &action, nullptr);
    }
    std::printf("Olvex_qdx benchmark\n  tool:   %s\n  folder: %s\n  runs:   %d timed runs of "
                "each command, alternating with tar (the order turns each run), after one "
                "untimed run of each; the file system is synced before every run\n",
                ctx.Qdx.c_str(), ctx.Root.c_str(), runs);
    int status = 0;
    for (const Case& c : kCases) {
        if (std::find(cases.begin(), cases.end(), c.Number) == cases.end() || Interrupted) {
            continue;
        }
        if (!RunCase(ctx, c, runs)) {
            // A failed case does not stop the following ones; it only decides the exit status.
            status = 1;
        }
    }
    RemoveTree(ctx.Root);
    // 130 is the shell's number for an end by SIGINT; it is returned here for each of the four
    // caught signals.
    return Interrupted ? 130 : status;
}
