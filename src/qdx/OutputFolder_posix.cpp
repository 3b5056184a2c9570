/*
 * Writes files below one output folder so that a file gets its final name only once it is
 * complete. Open makes the folder and holds it; each file then takes a Begin, any number of Write
 * calls and a Commit, or an Abort to drop it. Begin walks down through folder descriptors,
 * refusing symbolic links on the way, and opens a temporary file beside the final name, to which
 * Commit moves it. The calls share the State behind Host, where a descriptor of -1 means none and
 * an empty Temporary means nothing to remove.
 */
#include "qdx/OutputFolder.h"

#include "platform/NameMatch.h"
#include "qdx/TextFormat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace qdx {

struct OutputFolder::State {
    int Root = -1;
    int Folder = -1; // the folder of the file being written
    int File = -1;
    std::string Temporary;
    std::string Final;
    bool Replace = false;
    // Not reset between files, so a temporary name tried earlier is not tried again.
    uint32_t Serial = 0;
};

namespace {

// Leaves -1 behind, so a second call on the same descriptor does nothing.
void CloseFd(int* fd) {
    if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
    }
}

std::string UpperOf(const std::string& text) {
    std::string upper(text);
    for (char& c : upper) {
        c = plat::UpperAscii(c);
    }
    return upper;
}

// The entry of a folder that a name means: the name itself when it exists,
// else an entry that differs from it only in ASCII letter case (the first in
// byte order), else the name as given.
std::string EntryFor(int folder, const std::string& name) {
    // The entry itself is examined, so a link counts as existing even when its target is gone.
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return name;
    }
    // closedir also closes the descriptor given to fdopendir, so it gets a duplicate and the
    // caller keeps its own. Both share one read position, which is why the listing is rewound
    // before it is read.
    int fd = ::dup(folder);
    if (fd < 0) {
        return name;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return name;
    }
    ::rewinddir(dir);
    const std::string upper = UpperOf(name);
    std::string found;
    while (struct dirent* ent = ::readdir(dir)) {
        std::string entry(ent->d_name);
        // Keeping the smallest match makes the result independent of the listing's order: for
        // "DATA" with entries "data" and "Data", "Data" wins, since 'D' sorts before 'd'.
        if (UpperOf(entry) == upper && (found.empty() || entry < found)) {
            found = entry;
        }
    }
    ::closedir(dir);
    return found.empty() ? name : found;
}

std::string Joined(const std::vector<std::string>& parts, size_t count) {
    std::string path;
    for (size_t k = 0; k < count; ++k) {
        if (k > 0) {
            path += '/';
        }
        path += parts[k];
    }
    return path;
}

} // namespace

OutputFolder::~OutputFolder() {
    if (Host != nullptr) {
        Abort();
        // Abort leaves Root open for the next Begin, so it is closed separately.
        CloseFd(&Host->Root);
        delete Host;
    }
}

bool OutputFolder::Open(const std::string& path, std::string* why) {
    Host = new (std::nothrow) State;
    if (Host == nullptr) {
        *why = "memory ran out";
        return false;
    }
    // Each missing folder of the path, from the top.
    for (size_t at = 1; at <= path.size(); ++at) {
        // For "out/a" this makes "out" at 3 and "out/a" at 5. Starting at 1 keeps a leading '/'
        // from giving an empty prefix. An existing non-folder passes mkdir as EEXIST and is
        // refused by a later step.
        if (at == path.size() || path[at] == '/') {
            std::string prefix = path.substr(0, at);
            if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
                *why = Format("%s cannot be created: %s", prefix.c_str(), std::strerror(errno));
                return false;
            }
        }
    }
    Host->Root = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Host->Root < 0) {
        *why = Format("%s cannot be opened as a folder: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

OutputFolder::Result OutputFolder::Begin(const std::vector<std::string>& parts, bool replace,
                                         std::string* why) {
    // Drops a file that was begun but not committed; it must run before Folder and Temporary are
    // overwritten below.
    Abort();
    if (Host == nullptr || Host->Root < 0 || parts.empty()) {
        *why = "no output folder";
        return Result::Failed;
    }
    // The walk closes each folder as it steps into the next, so it starts from a duplicate and
    // Root survives for later files.
    int folder = ::dup(Host->Root);
    if (folder < 0) {
        *why = std::strerror(errno);
        return Result::Failed;
    }
    std::vector<std::string> actual;
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
        actual.push_back(EntryFor(folder, parts[k]));
        const std::string& name = actual.back();
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode)) {
                *why = Joined(actual, actual.size()) + " is a symbolic link";
                ::close(folder);
                return Result::Link;
            }
            if (!S_ISDIR(st.st_mode)) {
                *why = Joined(actual, actual.size()) + " is not a folder";
                ::close(folder);
                return Result::NotFolder;
            }
        } else if (::mkdirat(folder, name.c_str(), 0777) != 0 && errno != EEXIST) {
            *why = Format("%s cannot be created: %s", Joined(actual, actual.size()).c_str(),
                          std::strerror(errno));
            ::close(folder);
            return Result::Failed;
        }
        // The entry may have changed since it was examined, or been made by another process after
        // mkdirat found it missing, so the open itself insists on a folder that is not a link.
        int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Saved because close may change errno.
        int error = errno;
        ::close(folder);
        if (next < 0) {
            *why = Joined(actual, actual.size());
            if (error == ELOOP) {
                *why += " is a symbolic link";
                return Result::Link;
            }
            if (error == ENOTDIR) {
                *why += " is not a folder";
                return Result::NotFolder;
            }
            *why += Format(" cannot be opened: %s", std::strerror(error));
            return Result::Failed;
        }
        folder = next;
    }
    // From here Host owns the descriptor, so failures go through Abort instead of closing it
    // directly.
    Host->Folder = folder;
    // With replace, an existing file whose name differs only in case is replaced under its own
    // spelling, instead of gaining a twin.
    Host->Final = EntryFor(folder, parts.back());
    Host->Replace = replace;
    struct stat st;
    if (::fstatat(folder, Host->Final.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *why = "a folder of that name exists";
            Abort();
            return Result::NotFolder;
        }
        if (!replace) {
            *why = "a file of that name exists (--force replaces it)";
            Abort();
            return Result::Exists;
        }
    }
    // The temporary name holds ':', which no extracted name may hold, so that
    // it never stands for a packed file.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        Host->Temporary =
            Format(".olvex_qdx:%ld:%u.part", static_cast<long>(::getpid()), Host->Serial++);
        // O_EXCL refuses a name already present, and only that failure leads to another try with
        // the next Serial.
        Host->File = ::openat(folder, Host->Temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (Host->File >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (Host->File < 0) {
        *why = Format("a temporary file cannot be created: %s", std::strerror(errno));
        // Cleared first so that Abort does not remove a file of that name that this call did not
        // create.
        Host->Temporary.clear();
        Abort();
        return Result::Failed;
    }
    return Result::Ok;
}

bool OutputFolder::Write(const uint8_t* data, uint32_t count, std::string* why) {
    uint32_t done = 0;
    while (done < count) {
        // A write may take fewer bytes than asked, so the loop goes on from done. After a failure
        // the temporary file stays until Abort, the next Begin or the destructor removes it.
        ssize_t n = ::write(Host->File, data + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            *why = Format("writing failed: %s", std::strerror(errno));
            return false;
        }
        done += static_cast<uint32_t>(n);
    }
    return true;
}

OutputFolder::Result OutputFolder::Commit(std::string* why) {
    int fd = Host->File;
    // Forgotten before the close, so that Abort cannot close the same number again if the close
    // reports an error.
    Host->File = -1;
    if (::close(fd) != 0) {
        *why = Format("writing failed: %s", std::strerror(errno));
        Abort();
        return Result::Failed;
    }
    const char* from = Host->Temporary.c_str();
    const char* to = Host->Final.c_str();
    int result;
    if (Host->Replace) {
        result = ::renameat(Host->Folder, from, Host->Folder, to);
    } else {
        // Begin's check may be out of date by now; this move fails with EEXIST instead of
        // overwriting a file that has appeared since.
        result = ::renameat2(Host->Folder, from, Host->Folder, to, RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace move: a link, which
            // fails as well when the name exists, then the temporary goes.
            result = ::linkat(Host->Folder, from, Host->Folder, to, 0);
            if (result == 0) {
                ::unlinkat(Host->Folder, from, 0);
            }
        }
    }
    if (result != 0) {
        // Saved before Abort, whose own system calls may change errno.
        int error = errno;
        Abort();
        if (error == EEXIST) {
            *why = "a file of that name exists (--force replaces it)";
            return Result::Exists;
        }
        *why = Format("the file cannot be given its name: %s", std::strerror(error));
        return Result::Failed;
    }
    // The temporary name is gone, so a later Abort must have nothing to remove.
    Host->Temporary.clear();
    CloseFd(&Host->Folder);
    return Result::Ok;
}

void OutputFolder::Abort() {
    if (Host == nullptr) {
        return;
    }
    // Folder is closed last because the removal is relative to it. Everything is reset, so
    // repeated calls are harmless.
    CloseFd(&Host->File);
    if (!Host->Temporary.empty() && Host->Folder >= 0) {
        ::unlinkat(Host->Folder, Host->Temporary.c_str(), 0);
    }
    Host->Temporary.clear();
    CloseFd(&Host->Folder);
}

} // namespace qdx
