// The output folder on Linux: every step works on descriptors of the folders
// on the way, opened without following links, so that a link put in place
// after a check is never followed either. The folders that the run has
// entered stay known for the run, each with its listing and its descriptor;
// beyond a limit of open descriptors the least recently used are closed, and
// such a folder is opened again from its parent when it is needed, checked to
// be the very folder it was.
//
// A file that may not replace another is written as an unnamed file of its
// folder and linked to its name when complete: one change of the folder per
// file, as for a file created under its name, and nothing at all is left of
// it when the run ends before that, however it ends. Where the file system
// has no unnamed files, and for files that may replace another, the file is
// written under a temporary name and moved to its name.
#include "platform/OutputFolder.h"

#include "platform/FaultSwitch.h"
#include "platform/FolderListing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace plat {

namespace {

constexpr const char* kNoMemory = "memory ran out";
constexpr const char* kOursAlready = "another file of this extraction has that name";
// Descriptors of folders held open at most; the process's limit is 1024 at
// the least.
constexpr size_t kOpenFolders = 256;
// The block in which an unnamed file's bytes are moved to a named one.
constexpr size_t kMoveBlock = 65536;

using Kind = FolderListing::Kind;

struct Folder {
    Folder* Parent = nullptr;
    std::string Name;  // the actual name in the parent; empty for the output folder
    std::string Shown; // the path below the output folder, '/' between components
    int Fd = -1;
    dev_t Device = 0;
    ino_t Inode = 0;
    uint64_t Used = 0;
    bool Listed = false;
    bool NoUnnamed = false; // its file system has no unnamed files
    FolderListing Entries;
    std::unordered_map<std::string, std::unique_ptr<Folder>> Children; // by actual name

    ~Folder() {
        if (Fd >= 0) {
            sys::Close(Fd);
        }
    }
};

std::string Reason(int error) {
    return std::strerror(error);
}

// Sets *why to the text and the error's description (none for 0), or to
// kNoMemory when there is no memory for that.
void Tell(std::string* why, const char* text, int error) {
    try {
        *why = text;
        if (error != 0) {
            *why += Reason(error);
        }
    } catch (const std::bad_alloc&) {
        *why = kNoMemory;
    }
}

std::string Below(const Folder& folder, const std::string& name) {
    return folder.Shown.empty() ? name : folder.Shown + "/" + name;
}

Kind KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return Kind::Folder;
    }
    if (S_ISLNK(mode)) {
        return Kind::Link;
    }
    return S_ISREG(mode) ? Kind::File : Kind::Other;
}

} // namespace

// How an unnamed file is given its name: by its descriptor, through the
// process's list of descriptors (for a process without the privilege to link
// by descriptor), or not at all (without that list).
enum class LinkWay { Descriptor, DescriptorList, None };

struct OutputFolder::State {
    std::unique_ptr<Folder> Root;
    Folder* Current = nullptr; // the folder of the file being written
    int File = -1;
    bool Unnamed = false; // File is an unnamed file of Current
    LinkWay Linking = LinkWay::Descriptor;
    std::string Temporary;
    std::string Final;
    bool Replace = false;
    bool Known = false; // the listing held Final when the file was started
    std::pair<dev_t, ino_t> TemporaryId{};
    long Process = 0; // the process's id, in the temporary names
    uint32_t Serial = 0;
    uint64_t Clock = 0;
    size_t OpenCount = 0;
    // The files written by this run.
    std::set<std::pair<dev_t, ino_t>> Written;

    void CloseFolder(Folder* f) {
        if (f->Fd >= 0) {
            sys::Close(f->Fd);
            f->Fd = -1;
            --OpenCount;
        }
    }

    // Closes the older half of the open folders when the limit is reached,
    // never keep or a folder above it.
    void MakeRoom(Folder* keep) {
        if (OpenCount < kOpenFolders) {
            return;
        }
        std::vector<Folder*> open;
        std::vector<Folder*> walk = {Root.get()};
        while (!walk.empty()) {
            Folder* f = walk.back();
            walk.pop_back();
            if (f->Fd >= 0 && f != Root.get()) {
                open.push_back(f);
            }
            for (auto& [name, child] : f->Children) {
                walk.push_back(child.get());
            }
        }
        for (Folder* f = keep; f != nullptr; f = f->Parent) {
            open.erase(std::remove(open.begin(), open.end(), f), open.end());
        }
        std::sort(open.begin(), open.end(),
                  [](const Folder* a, const Folder* b) { return a->Used < b->Used; });
        for (size_t k = 0; k < open.size() / 2 + 1 && k < open.size(); ++k) {
            CloseFolder(open[k]);
        }
    }

    // Opens a folder below an open one without following a link, as the
    // folder that info names (when it is given).
    OutputFolder::Result OpenBelow(Folder* parent, const std::string& name, int* fd,
                                   struct stat* st, std::string* why) {
        MakeRoom(parent);
        *fd =
            sys::Openat(parent->Fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        if (*fd < 0) {
            *why = Below(*parent, name);
            if (error == ELOOP) {
                *why += " is a symbolic link";
                return OutputFolder::Result::Link;
            }
            if (error == ENOTDIR) {
                *why += " is not a folder";
                return OutputFolder::Result::NotFolder;
            }
            *why += " cannot be opened: " + Reason(error);
            return OutputFolder::Result::Failed;
        }
        ++OpenCount;
        if (sys::Fstat(*fd, st) != 0) {
            const int statError = errno;
            sys::Close(*fd);
            *fd = -1;
            --OpenCount;
            *why = Below(*parent, name) + " cannot be opened: " + Reason(statError);
            return OutputFolder::Result::Failed;
        }
        return OutputFolder::Result::Ok;
    }

    // The folder's descriptor, opened again when it was closed to make room.
    OutputFolder::Result Reopen(Folder* f, std::string* why) {
        f->Used = ++Clock;
        if (f->Fd >= 0) {
            return OutputFolder::Result::Ok;
        }
        OutputFolder::Result result = Reopen(f->Parent, why);
        if (result != OutputFolder::Result::Ok) {
            return result;
        }
        int fd;
        struct stat st;
        result = OpenBelow(f->Parent, f->Name, &fd, &st, why);
        if (result != OutputFolder::Result::Ok) {
            return result;
        }
        if (st.st_dev != f->Device || st.st_ino != f->Inode) {
            CloseFolderFd(fd);
            *why = f->Shown + " was replaced while files were written into it";
            return OutputFolder::Result::Failed;
        }
        f->Fd = fd;
        return OutputFolder::Result::Ok;
    }

    void CloseFolderFd(int fd) {
        sys::Close(fd);
        --OpenCount;
    }

    // Lists an open folder once.
    OutputFolder::Result List(Folder* f, std::string* why) {
        if (f->Listed) {
            return OutputFolder::Result::Ok;
        }
        // A descriptor of its own for the listing, so that the folder's stays
        // where it is.
        const int fd = sys::Openat(f->Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = fd >= 0 ? sys::Fdopendir(fd) : nullptr;
        if (dir == nullptr) {
            const int error = errno;
            if (fd >= 0) {
                sys::Close(fd);
            }
            *why = (f->Shown.empty() ? std::string("the output folder") : f->Shown) +
                   " cannot be listed: " + Reason(error);
            return OutputFolder::Result::Failed;
        }
        FolderListing entries;
        bool complete = true;
        int error = 0;
        try {
            for (;;) {
                struct dirent* ent = sys::Readdir(dir);
                if (ent == nullptr) {
                    error = errno;
                    complete = error == 0;
                    break;
                }
                const char* name = ent->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
                    continue;
                }
                Kind kind;
                switch (ent->d_type) {
                case DT_DIR:
                    kind = Kind::Folder;
                    break;
                case DT_REG:
                    kind = Kind::File;
                    break;
                case DT_LNK:
                    kind = Kind::Link;
                    break;
                case DT_UNKNOWN: {
                    struct stat st;
                    if (sys::Fstatat(f->Fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                        continue; // gone since it was listed
                    }
                    kind = KindOf(st.st_mode);
                    break;
                }
                default:
                    kind = Kind::Other;
                    break;
                }
                entries.Add(name, kind, false);
            }
        } catch (const std::bad_alloc&) {
            ::closedir(dir);
            throw;
        }
        ::closedir(dir);
        if (!complete) {
            *why = (f->Shown.empty() ? std::string("the output folder") : f->Shown) +
                   " cannot be listed: " + Reason(error);
            return OutputFolder::Result::Failed;
        }
        f->Entries = std::move(entries);
        f->Listed = true;
        return OutputFolder::Result::Ok;
    }

    // The folder below f that a name means, created when it is missing.
    OutputFolder::Result Child(Folder* f, const std::string& part, Folder** out, std::string* why) {
        // A folder of the run spelled as the name is: nothing to look up. Its
        // own descriptor, opened again and checked when it was closed, is
        // what files are written through, whatever became of the folders
        // above it.
        auto spelled = f->Children.find(part);
        if (spelled != f->Children.end()) {
            *out = spelled->second.get();
            return OutputFolder::Result::Ok;
        }
        OutputFolder::Result result = Reopen(f, why);
        if (result == OutputFolder::Result::Ok) {
            result = List(f, why);
        }
        if (result != OutputFolder::Result::Ok) {
            return result;
        }
        FolderListing::Entry* entry = f->Entries.Find(part);
        std::string name = entry != nullptr ? entry->Name : part;
        if (entry != nullptr) {
            if (entry->What == Kind::Link) {
                *why = Below(*f, name) + " is a symbolic link";
                return OutputFolder::Result::Link;
            }
            if (entry->What != Kind::Folder) {
                *why = Below(*f, name) + " is not a folder";
                return OutputFolder::Result::NotFolder;
            }
            auto known = f->Children.find(name);
            if (known != f->Children.end()) {
                *out = known->second.get();
                return OutputFolder::Result::Ok;
            }
        }
        bool created = false;
        if (entry == nullptr) {
            if (sys::Mkdirat(f->Fd, name.c_str(), 0777) == 0) {
                created = true;
            } else if (errno != EEXIST) {
                const int error = errno;
                *why = Below(*f, name) + " cannot be created: " + Reason(error);
                return OutputFolder::Result::Failed;
            }
        }
        auto child = std::make_unique<Folder>();
        child->Parent = f;
        child->Name = name;
        child->Shown = Below(*f, name);
        struct stat st;
        result = OpenBelow(f, name, &child->Fd, &st, why);
        if (result != OutputFolder::Result::Ok) {
            return result;
        }
        child->Device = st.st_dev;
        child->Inode = st.st_ino;
        child->Used = ++Clock;
        // A folder just created is empty: there is nothing to list.
        child->Listed = created;
        f->Entries.Add(name, Kind::Folder, created);
        // A folder that an earlier attempt (cut short by memory running out)
        // left known is taken as it is.
        *out = f->Children.try_emplace(name, std::move(child)).first->second.get();
        return OutputFolder::Result::Ok;
    }
};

OutputFolder::OutputFolder() = default;

OutputFolder::~OutputFolder() {
    if (Host != nullptr) {
        Abort();
    }
}

bool OutputFolder::Open(const std::string& path, std::string* why) {
    Host.reset(new (std::nothrow) State);
    if (Host == nullptr) {
        *why = kNoMemory;
        return false;
    }
    try {
        // Each missing folder of the path, from the top.
        for (size_t at = 1; at <= path.size(); ++at) {
            if (at == path.size() || path[at] == '/') {
                std::string prefix = path.substr(0, at);
                if (sys::Mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
                    const int error = errno;
                    *why = prefix + " cannot be created: " + Reason(error);
                    return false;
                }
            }
        }
        Host->Root = std::make_unique<Folder>();
        Host->Root->Fd = sys::Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (Host->Root->Fd < 0) {
            const int error = errno;
            *why = path + " cannot be opened as a folder: " + Reason(error);
            return false;
        }
        ++Host->OpenCount;
        Host->Process = static_cast<long>(::getpid());
    } catch (const std::bad_alloc&) {
        *why = kNoMemory;
        return false;
    }
    return true;
}

OutputFolder::Result OutputFolder::Begin(const std::vector<std::string>& parts, bool replace,
                                         std::string* why) {
    Abort();
    if (Host == nullptr || Host->Root == nullptr || Host->Root->Fd < 0 || parts.empty()) {
        *why = "no output folder";
        return Result::Failed;
    }
    try {
        return Start(parts, replace, why);
    } catch (const std::bad_alloc&) {
        Abort();
        *why = kNoMemory;
        return Result::Failed;
    }
}

OutputFolder::Result OutputFolder::Start(const std::vector<std::string>& parts, bool replace,
                                         std::string* why) {
    Folder* folder = Host->Root.get();
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
        Result result = Host->Child(folder, parts[k], &folder, why);
        if (result != Result::Ok) {
            return result;
        }
    }
    Result result = Host->Reopen(folder, why);
    if (result == Result::Ok) {
        result = Host->List(folder, why);
    }
    if (result != Result::Ok) {
        return result;
    }
    const FolderListing::Entry* entry = folder->Entries.Find(parts.back());
    Host->Final = entry != nullptr ? entry->Name : parts.back();
    Host->Known = entry != nullptr;
    Host->Replace = replace;
    if (entry != nullptr) {
        if (entry->What == Kind::Folder) {
            *why = "a folder of that name exists";
            return Result::NotFolder;
        }
        if (entry->Ours) {
            *why = kOursAlready;
            return Result::Exists;
        }
        if (!replace) {
            *why = "a file of that name exists (--force replaces it)";
            return Result::Exists;
        }
    }
    Host->Current = folder;
    if (!replace && !folder->NoUnnamed && Host->Linking != LinkWay::None) {
        // Open for reading too, so that the bytes can still be moved to a
        // named file should linking turn out to be impossible.
        Host->File = sys::Openat(folder->Fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (Host->File >= 0) {
            Host->Unnamed = true;
            return Result::Ok;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            const int error = errno;
            *why = "a temporary file cannot be created: " + Reason(error);
            return Result::Failed;
        }
        folder->NoUnnamed = true;
    }
    return StartNamed(why);
}

OutputFolder::Result OutputFolder::StartNamed(std::string* why) {
    Folder* folder = Host->Current;
    // A name that every file system of both systems takes; a packed file of
    // the same name is never written over, as the file is created new.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".olvex_qdx.%ld.%u.part", Host->Process,
                      static_cast<unsigned>(Host->Serial++));
        Host->Temporary = name;
        Host->File = sys::Openat(folder->Fd, name,
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (Host->File >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (Host->File < 0) {
        const int error = errno;
        *why = "a temporary file cannot be created: " + Reason(error);
        Host->Temporary.clear();
        return Result::Failed;
    }
    if (!Host->Replace) {
        return Result::Ok; // the move cannot replace: no need to know the file
    }
    struct stat st;
    if (sys::Fstat(Host->File, &st) != 0) {
        const int error = errno;
        Abort();
        *why = "the temporary file cannot be examined: " + Reason(error);
        return Result::Failed;
    }
    Host->TemporaryId = {st.st_dev, st.st_ino};
    return Result::Ok;
}

bool OutputFolder::Write(const uint8_t* data, uint32_t count, std::string* why) {
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = sys::Write(Host->File, data + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            Tell(why, "writing failed: ", errno);
            return false;
        }
        done += static_cast<uint32_t>(n);
    }
    return true;
}

OutputFolder::Result OutputFolder::NamingFailed(int error, std::string* why) {
    Abort();
    if (error == EEXIST) {
        Tell(why, "a file of that name exists (--force replaces it)", 0);
        return Result::Exists;
    }
    Tell(why, "the file cannot be given its name: ", error);
    return Result::Failed;
}

OutputFolder::Result OutputFolder::CommitUnnamed(std::string* why) {
    const int dir = Host->Current->Fd;
    const char* to = Host->Final.c_str();
    int result = -1;
    if (Host->Linking == LinkWay::Descriptor) {
        result = sys::Linkat(Host->File, "", dir, to, AT_EMPTY_PATH);
        if (result != 0 && (errno == ENOENT || errno == EPERM)) {
            Host->Linking = LinkWay::DescriptorList;
        }
    }
    if (result != 0 && Host->Linking == LinkWay::DescriptorList) {
        char path[48];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", Host->File);
        result = sys::Linkat(AT_FDCWD, path, dir, to, AT_SYMLINK_FOLLOW);
        if (result != 0 && (errno == ENOENT || errno == EPERM || errno == ENOTDIR)) {
            Host->Linking = LinkWay::None;
        }
    }
    if (result != 0 && Host->Linking == LinkWay::None) {
        return MoveToNamed(why);
    }
    if (result != 0) {
        return NamingFailed(errno, why);
    }
    const int fd = Host->File;
    Host->File = -1;
    Host->Unnamed = false;
    if (sys::Close(fd) != 0) {
        // The bytes may not all have reached the file: it goes again.
        const int error = errno;
        sys::Unlinkat(dir, to, 0);
        Abort();
        Tell(why, "writing failed: ", error);
        return Result::Failed;
    }
    try {
        Host->Current->Entries.Add(Host->Final, Kind::File, true);
    } catch (const std::bad_alloc&) {
        // The file is complete under its name; the link without replacing
        // still guards it.
    }
    Abort();
    return Result::Ok;
}

OutputFolder::Result OutputFolder::MoveToNamed(std::string* why) {
    const int unnamed = Host->File;
    Host->File = -1;
    Host->Unnamed = false;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kMoveBlock]);
    Result result = block == nullptr ? Result::Failed : StartNamed(why);
    if (block == nullptr) {
        *why = kNoMemory;
    }
    for (off_t at = 0; result == Result::Ok;) {
        const ssize_t n = sys::Pread(unnamed, block.get(), kMoveBlock, at);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            Tell(why, "the temporary file cannot be read: ", errno);
            result = Result::Failed;
        } else if (!Write(block.get(), static_cast<uint32_t>(n), why)) {
            result = Result::Failed;
        }
        at += n;
    }
    sys::Close(unnamed);
    if (result != Result::Ok) {
        Abort();
        return result;
    }
    return Commit(why);
}

OutputFolder::Result OutputFolder::Commit(std::string* why) {
    if (Host->Unnamed) {
        return CommitUnnamed(why);
    }
    int fd = Host->File;
    Host->File = -1;
    if (sys::Close(fd) != 0) {
        const int error = errno;
        Abort();
        Tell(why, "writing failed: ", error);
        return Result::Failed;
    }
    const int dir = Host->Current->Fd;
    const char* from = Host->Temporary.c_str();
    const char* to = Host->Final.c_str();
    int result;
    bool moved = true; // the temporary name is gone with the move
    if (Host->Replace && Host->Known) {
        result = sys::Renameat(dir, from, dir, to);
    } else {
        // Not over a file that the listing did not know: one made since, or
        // one that the file system takes as the same name (a file system
        // that ignores letter case beyond ASCII), which may be a file of
        // this run.
        result = sys::Renameat2(dir, from, dir, to, RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace move: a link, which
            // fails as well when the name exists, then the temporary goes
            // (once more by Abort, should this removal fail).
            result = sys::Linkat(dir, from, dir, to, 0);
            moved = result == 0 && sys::Unlinkat(dir, from, 0) == 0;
        }
        if (result != 0 && errno == EEXIST && Host->Replace) {
            struct stat st;
            if (sys::Fstatat(dir, to, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                const int error = errno;
                Abort();
                Tell(why, "the file cannot be given its name: ", error);
                return Result::Failed;
            }
            if (Host->Written.count({st.st_dev, st.st_ino}) != 0) {
                Abort();
                Tell(why, kOursAlready, 0);
                return Result::Exists;
            }
            moved = true;
            result = sys::Renameat(dir, from, dir, to);
        }
    }
    if (result != 0) {
        return NamingFailed(errno, why);
    }
    if (moved) {
        Host->Temporary.clear();
    }
    try {
        Host->Written.insert(Host->TemporaryId);
        Host->Current->Entries.Add(Host->Final, Kind::File, true);
    } catch (const std::bad_alloc&) {
        // The file is complete under its name; only the run's record of it
        // is missing, and the move without replacing still guards it.
    }
    Abort();
    return Result::Ok;
}

void OutputFolder::Abort() {
    if (Host == nullptr) {
        return;
    }
    if (Host->File >= 0) {
        sys::Close(Host->File);
        Host->File = -1;
    }
    Host->Unnamed = false;
    if (!Host->Temporary.empty() && Host->Current != nullptr && Host->Current->Fd >= 0) {
        sys::Unlinkat(Host->Current->Fd, Host->Temporary.c_str(), 0);
    }
    Host->Temporary.clear();
    Host->Current = nullptr;
}

} // namespace plat
