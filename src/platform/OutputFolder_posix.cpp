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
// written under a temporary name and moved to its name. Files on their way
// at once each have their own descriptor; a folder with a file on its way
// keeps its descriptor open.
#include "platform/OutputFolder.h"

#include "platform/FaultSwitch.h"
#include "platform/PathResolution_posix.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace plat {

namespace output {

const char* const kIsLink = " is a symbolic link";

std::string ErrorText(unsigned long error) {
    if (error == ENOMEM) {
        throw std::bad_alloc();
    }
    return std::strerror(static_cast<int>(error));
}

namespace {

// Descriptors of folders held open at most; the process's limit is 1024 at
// the least.
constexpr size_t kOpenFolders = 256;
// The block in which an unnamed file's bytes are moved to a named one.
constexpr size_t kMoveBlock = 65536;

using Kind = FolderListing::Kind;

struct PosixFolder : Folder {
    int Fd = -1;
    dev_t Device = 0;
    ino_t Inode = 0;
    uint64_t Used = 0;
    std::atomic<bool> NoUnnamed{false}; // its file system has no unnamed files

    ~PosixFolder() override {
        if (Fd >= 0) {
            sys::Close(Fd);
        }
    }
};

PosixFolder& Of(Folder* folder) {
    return static_cast<PosixFolder&>(*folder);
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

struct PosixWriting : Writing {
    int File = -1;
    bool Unnamed = false;  // File is an unnamed file of Where
    std::string Temporary; // its temporary name in Where, when it has one
    std::pair<dev_t, ino_t> TemporaryId{};
    bool Noted = false; // TemporaryId is among the run's files
};

PosixWriting& Of(Writing& file) {
    return static_cast<PosixWriting&>(file);
}

// How an unnamed file is given its name: by its descriptor, through the
// process's list of descriptors (for a process without the privilege to link
// by descriptor), or not at all (without that list).
enum class LinkWay { Descriptor, DescriptorList, None };

class PosixTree final : public Tree {
  private:
    std::unique_ptr<Writing> NewWriting() override { return std::make_unique<PosixWriting>(); }

    bool WriteFile(Writing& file, const uint8_t* data, uint32_t count, std::string* why) override {
        const int fd = Of(file).File;
        uint32_t done = 0;
        while (done < count) {
            ssize_t n = sys::Write(fd, data + done, count - done);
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

    Result NameFile(Writing& written, std::string* why) override {
        PosixWriting& file = Of(written);
        if (file.Unnamed) {
            return NameUnnamed(file, why);
        }
        int fd = file.File;
        file.File = -1;
        if (sys::Close(fd) != 0) {
            Tell(why, "writing failed: ", errno);
            return Result::Failed;
        }
        const int dir = Of(file.Where).Fd;
        const char* from = file.Temporary.c_str();
        const char* to = file.FinalName.c_str();
        int result;
        bool moved = true; // the temporary name is gone with the move
        if (file.Replace && file.Known) {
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
                // (once more by Discard, should this removal fail).
                result = sys::Linkat(dir, from, dir, to, 0);
                moved = result == 0 && sys::Unlinkat(dir, from, 0) == 0;
            }
            if (result != 0 && errno == EEXIST && file.Replace) {
                struct stat st;
                if (sys::Fstatat(dir, to, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    Tell(why, "the file cannot be given its name: ", errno);
                    return Result::Failed;
                }
                if (IsOurs({st.st_dev, st.st_ino})) {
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
            file.Temporary.clear();
        }
        file.Noted = false; // it stays among the run's files
        return Result::Ok;
    }

    bool OpenRoot(const std::string& path, std::string* why) override {
        // Each missing folder of the path, from the top.
        for (size_t at = 1; at <= path.size(); ++at) {
            if (at == path.size() || path[at] == '/') {
                std::string prefix = path.substr(0, at);
                if (sys::Mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
                    const int error = errno;
                    *why = prefix + " cannot be created: " + ErrorText(error);
                    return false;
                }
            }
        }
        auto root = std::make_unique<PosixFolder>();
        PosixFolder* held = root.get();
        Root = std::move(root);
        held->Fd = sys::Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (held->Fd < 0) {
            const int error = errno;
            *why = path + " cannot be opened as a folder: " + ErrorText(error);
            return false;
        }
        ++OpenCount;
        Process = static_cast<long>(::getpid());
        return true;
    }

    // The folder's descriptor, opened again when it was closed to make room.
    Result Reach(Folder* folder, std::string* why) override {
        PosixFolder& f = Of(folder);
        f.Used = ++Clock;
        if (f.Fd >= 0) {
            return Result::Ok;
        }
        Result result = Reach(f.Parent, why);
        if (result != Result::Ok) {
            return result;
        }
        int fd;
        struct stat st;
        result = OpenBelow(f.Parent, f.Name, &fd, &st, why);
        if (result != Result::Ok) {
            return result;
        }
        if (st.st_dev != f.Device || st.st_ino != f.Inode) {
            CloseFolderFd(fd);
            *why = f.Shown + " was replaced while files were written into it";
            return Result::Failed;
        }
        f.Fd = fd;
        return Result::Ok;
    }

    Result ReadListing(Folder* folder, FolderListing* entries, std::string* why) override {
        const int folderFd = Of(folder).Fd;
        // A descriptor of its own for the listing, so that the folder's stays
        // where it is.
        const int fd = sys::Openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = fd >= 0 ? sys::Fdopendir(fd) : nullptr;
        if (dir == nullptr) {
            const int error = errno;
            if (fd >= 0) {
                sys::Close(fd);
            }
            *why = Named(*folder) + " cannot be listed: " + ErrorText(error);
            return Result::Failed;
        }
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
                Kind kind = paths::KindOfListed(ent->d_type);
                if (kind == Kind::Unknown) {
                    struct stat st;
                    if (sys::Fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                        continue; // gone since it was listed
                    }
                    kind = KindOf(st.st_mode);
                }
                entries->Add(name, kind, false);
            }
        } catch (const std::bad_alloc&) {
            ::closedir(dir);
            throw;
        }
        ::closedir(dir);
        if (!complete) {
            *why = Named(*folder) + " cannot be listed: " + ErrorText(error);
            return Result::Failed;
        }
        return Result::Ok;
    }

    std::unique_ptr<Folder> NewFolder(const Folder&, const std::string&) override {
        return std::make_unique<PosixFolder>();
    }

    Result CreateFolder(Folder* folder, bool* created, std::string* why) override {
        if (sys::Mkdirat(Of(folder->Parent).Fd, folder->Name.c_str(), 0777) == 0) {
            *created = true;
        } else if (errno != EEXIST) {
            const int error = errno;
            *why = folder->Shown + " cannot be created: " + ErrorText(error);
            return Result::Failed;
        }
        return Result::Ok;
    }

    Result HoldFolder(Folder* folder, std::string* why) override {
        PosixFolder& f = Of(folder);
        struct stat st;
        const Result result = OpenBelow(f.Parent, f.Name, &f.Fd, &st, why);
        if (result != Result::Ok) {
            return result;
        }
        f.Device = st.st_dev;
        f.Inode = st.st_ino;
        f.Used = ++Clock;
        return Result::Ok;
    }

    Result StartFile(Writing& written, std::string* why) override {
        PosixWriting& file = Of(written);
        PosixFolder& folder = Of(file.Where);
        if (!file.Replace && !folder.NoUnnamed && Linking != LinkWay::None) {
            // Open for reading too, so that the bytes can still be moved to a
            // named file should linking turn out to be impossible.
            file.File = sys::Openat(folder.Fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
            if (file.File >= 0) {
                file.Unnamed = true;
                return Result::Ok;
            }
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
                const int error = errno;
                *why = "a temporary file cannot be created: " + ErrorText(error);
                return Result::Failed;
            }
            folder.NoUnnamed = true;
        }
        return StartNamed(file, why);
    }

    void Discard(Writing& written) override {
        PosixWriting& file = Of(written);
        if (file.File >= 0) {
            sys::Close(file.File);
            file.File = -1;
        }
        file.Unnamed = false;
        if (!file.Temporary.empty() && file.Where != nullptr && Of(file.Where).Fd >= 0) {
            sys::Unlinkat(Of(file.Where).Fd, file.Temporary.c_str(), 0);
        }
        file.Temporary.clear();
        if (file.Noted) {
            LockHold hold(Lock);
            Written.erase(file.TemporaryId);
            file.Noted = false;
        }
    }

    // Whether the file is one that this run has written or is writing.
    bool IsOurs(const std::pair<dev_t, ino_t>& id) {
        LockHold hold(Lock);
        return Written.count(id) != 0;
    }

    void CloseFolder(PosixFolder* f) {
        if (f->Fd >= 0) {
            sys::Close(f->Fd);
            f->Fd = -1;
            --OpenCount;
        }
    }

    void CloseFolderFd(int fd) {
        sys::Close(fd);
        --OpenCount;
    }

    // Closes the older half of the open folders when the limit is reached,
    // never keep or a folder above it, nor one with a file on its way.
    void MakeRoom(Folder* keep) {
        if (OpenCount < kOpenFolders) {
            return;
        }
        std::vector<PosixFolder*> open;
        std::vector<Folder*> walk = {Root.get()};
        while (!walk.empty()) {
            Folder* f = walk.back();
            walk.pop_back();
            if (Of(f).Fd >= 0 && f != Root.get() && f->Writers == 0) {
                open.push_back(&Of(f));
            }
            for (auto& [name, child] : f->Children) {
                walk.push_back(child.get());
            }
        }
        for (Folder* f = keep; f != nullptr; f = f->Parent) {
            open.erase(std::remove(open.begin(), open.end(), &Of(f)), open.end());
        }
        std::sort(open.begin(), open.end(),
                  [](const PosixFolder* a, const PosixFolder* b) { return a->Used < b->Used; });
        for (size_t k = 0; k < open.size() / 2 + 1 && k < open.size(); ++k) {
            CloseFolder(open[k]);
        }
    }

    // Opens a folder below an open one without following a link.
    Result OpenBelow(Folder* parent, const std::string& name, int* fd, struct stat* st,
                     std::string* why) {
        MakeRoom(parent);
        *fd = sys::Openat(Of(parent).Fd, name.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        if (*fd < 0) {
            *why = Below(*parent, name);
            if (error == ELOOP) {
                *why += kIsLink;
                return Result::Link;
            }
            if (error == ENOTDIR) {
                *why += " is not a folder";
                return Result::NotFolder;
            }
            *why += " cannot be opened: " + ErrorText(error);
            return Result::Failed;
        }
        ++OpenCount;
        if (sys::Fstat(*fd, st) != 0) {
            const int statError = errno;
            sys::Close(*fd);
            *fd = -1;
            --OpenCount;
            *why = Below(*parent, name) + " cannot be opened: " + ErrorText(statError);
            return Result::Failed;
        }
        return Result::Ok;
    }

    Result StartNamed(PosixWriting& file, std::string* why) {
        const int folder = Of(file.Where).Fd;
        // A name that every file system of both systems takes; a packed file of
        // the same name is never written over, as the file is created new.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            char name[64];
            std::snprintf(name, sizeof name, ".olvex_qdx.%ld.%u.part", Process,
                          static_cast<unsigned>(Serial++));
            file.Temporary = name;
            file.File = sys::Openat(folder, name,
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (file.File >= 0 || errno != EEXIST) {
                break;
            }
        }
        if (file.File < 0) {
            const int error = errno;
            *why = "a temporary file cannot be created: " + ErrorText(error);
            file.Temporary.clear();
            return Result::Failed;
        }
        if (!file.Replace) {
            return Result::Ok; // the move cannot replace: no need to know the file
        }
        struct stat st;
        if (sys::Fstat(file.File, &st) != 0) {
            const int error = errno;
            Discard(file);
            *why = "the temporary file cannot be examined: " + ErrorText(error);
            return Result::Failed;
        }
        // Among the run's files from now on, so that a file of another name
        // that the file system takes for this one's never replaces it.
        file.TemporaryId = {st.st_dev, st.st_ino};
        try {
            LockHold hold(Lock);
            Written.insert(file.TemporaryId);
            file.Noted = true;
        } catch (const std::bad_alloc&) {
            Discard(file);
            *why = kNoMemory;
            return Result::Failed;
        }
        return Result::Ok;
    }

    Result NameUnnamed(PosixWriting& file, std::string* why) {
        const int dir = Of(file.Where).Fd;
        const char* to = file.FinalName.c_str();
        int result = -1;
        if (Linking == LinkWay::Descriptor) {
            result = sys::Linkat(file.File, "", dir, to, AT_EMPTY_PATH);
            if (result != 0 && (errno == ENOENT || errno == EPERM)) {
                Linking = LinkWay::DescriptorList;
            }
        }
        if (result != 0 && Linking == LinkWay::DescriptorList) {
            char path[48];
            std::snprintf(path, sizeof path, "/proc/self/fd/%d", file.File);
            result = sys::Linkat(AT_FDCWD, path, dir, to, AT_SYMLINK_FOLLOW);
            if (result != 0 && (errno == ENOENT || errno == EPERM || errno == ENOTDIR)) {
                Linking = LinkWay::None;
            }
        }
        if (result != 0 && Linking == LinkWay::None) {
            return MoveToNamed(file, why);
        }
        if (result != 0) {
            return NamingFailed(errno, why);
        }
        const int fd = file.File;
        file.File = -1;
        file.Unnamed = false;
        if (sys::Close(fd) != 0) {
            // The bytes may not all have reached the file: it goes again.
            const int error = errno;
            sys::Unlinkat(dir, to, 0);
            Tell(why, "writing failed: ", error);
            return Result::Failed;
        }
        return Result::Ok;
    }

    Result MoveToNamed(PosixWriting& file, std::string* why) {
        const int unnamed = file.File;
        file.File = -1;
        file.Unnamed = false;
        std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kMoveBlock]);
        Result result = block == nullptr ? Result::Failed : StartNamed(file, why);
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
            } else if (!WriteFile(file, block.get(), static_cast<uint32_t>(n), why)) {
                result = Result::Failed;
            }
            at += n;
        }
        sys::Close(unnamed);
        if (result != Result::Ok) {
            return result;
        }
        return NameFile(file, why);
    }

    // Ends a file whose name could not be given, errno's error telling why.
    Result NamingFailed(int error, std::string* why) {
        if (error == EEXIST) {
            Tell(why, kExists, 0);
            return Result::Exists;
        }
        Tell(why, "the file cannot be given its name: ", error);
        return Result::Failed;
    }

    // Shared by the files on their way; the lock guards Written.
    std::atomic<LinkWay> Linking{LinkWay::Descriptor};
    long Process = 0; // the process's id, in the temporary names
    std::atomic<uint32_t> Serial{0};
    // Only while the lock is held, by Begin's steps.
    uint64_t Clock = 0;
    size_t OpenCount = 0;
    // The files written by this run, and those of its files on their way
    // that may replace another.
    std::set<std::pair<dev_t, ino_t>> Written;
};

} // namespace

Tree* NewTree() {
    return new (std::nothrow) PosixTree;
}

} // namespace output

} // namespace plat
