// The output folder on Linux: every step works on descriptors of the folders
// on the way, opened without following links, so that a link put in place
// after a check is never followed either.
#include "platform/OutputFolder.h"

#include "platform/FaultSwitch.h"
#include "platform/PathResolution_posix.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

struct OutputFolder::State {
    int Root = -1;
    int Folder = -1; // the folder of the file being written
    int File = -1;
    std::string Temporary;
    std::string Final;
    bool Replace = false;
    uint32_t Serial = 0;
};

namespace {

constexpr const char* kNoMemory = "memory ran out";

void CloseFd(int* fd) {
    if (*fd >= 0) {
        sys::Close(*fd);
        *fd = -1;
    }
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

} // namespace

OutputFolder::OutputFolder() = default;

OutputFolder::~OutputFolder() {
    if (Host != nullptr) {
        Abort();
        CloseFd(&Host->Root);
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
        Host->Root = sys::Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (Host->Root < 0) {
            const int error = errno;
            *why = path + " cannot be opened as a folder: " + Reason(error);
            return false;
        }
    } catch (const std::bad_alloc&) {
        *why = kNoMemory;
        return false;
    }
    return true;
}

OutputFolder::Result OutputFolder::Begin(const std::vector<std::string>& parts, bool replace,
                                         std::string* why) {
    Abort();
    if (Host == nullptr || Host->Root < 0 || parts.empty()) {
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
    // The descriptor of the folder reached so far is Host->Folder, so that
    // Abort closes it whatever ends the walk.
    Host->Folder = sys::Openat(Host->Root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Host->Folder < 0) {
        *why = Reason(errno);
        return Result::Failed;
    }
    std::vector<std::string> actual;
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
        actual.push_back(paths::ChildName(Host->Folder, parts[k]));
        const std::string& name = actual.back();
        struct stat st;
        if (sys::Fstatat(Host->Folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode)) {
                *why = Joined(actual, actual.size()) + " is a symbolic link";
                Abort();
                return Result::Link;
            }
            if (!S_ISDIR(st.st_mode)) {
                *why = Joined(actual, actual.size()) + " is not a folder";
                Abort();
                return Result::NotFolder;
            }
        } else if (sys::Mkdirat(Host->Folder, name.c_str(), 0777) != 0 && errno != EEXIST) {
            const int error = errno;
            *why = Joined(actual, actual.size()) + " cannot be created: " + Reason(error);
            Abort();
            return Result::Failed;
        }
        int next = sys::Openat(Host->Folder, name.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        CloseFd(&Host->Folder);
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
            *why += " cannot be opened: " + Reason(error);
            return Result::Failed;
        }
        Host->Folder = next;
    }
    Host->Final = paths::ChildName(Host->Folder, parts.back());
    Host->Replace = replace;
    struct stat st;
    if (sys::Fstatat(Host->Folder, Host->Final.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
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
        char name[64];
        std::snprintf(name, sizeof name, ".olvex_qdx:%ld:%u.part", static_cast<long>(::getpid()),
                      static_cast<unsigned>(Host->Serial++));
        Host->Temporary = name;
        Host->File = sys::Openat(Host->Folder, name,
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (Host->File >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (Host->File < 0) {
        const int error = errno;
        *why = "a temporary file cannot be created: " + Reason(error);
        Host->Temporary.clear();
        Abort();
        return Result::Failed;
    }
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

OutputFolder::Result OutputFolder::Commit(std::string* why) {
    int fd = Host->File;
    Host->File = -1;
    if (sys::Close(fd) != 0) {
        const int error = errno;
        Abort();
        Tell(why, "writing failed: ", error);
        return Result::Failed;
    }
    const char* from = Host->Temporary.c_str();
    const char* to = Host->Final.c_str();
    int result;
    bool moved = true; // the temporary name is gone with the move
    if (Host->Replace) {
        result = sys::Renameat(Host->Folder, from, Host->Folder, to);
    } else {
        result = sys::Renameat2(Host->Folder, from, Host->Folder, to, RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace move: a link, which
            // fails as well when the name exists, then the temporary goes
            // (once more by Abort, should this removal fail).
            result = sys::Linkat(Host->Folder, from, Host->Folder, to, 0);
            moved = result == 0 && sys::Unlinkat(Host->Folder, from, 0) == 0;
        }
    }
    if (result != 0) {
        const int error = errno;
        Abort();
        if (error == EEXIST) {
            Tell(why, "a file of that name exists (--force replaces it)", 0);
            return Result::Exists;
        }
        Tell(why, "the file cannot be given its name: ", error);
        return Result::Failed;
    }
    if (moved) {
        Host->Temporary.clear();
    }
    Abort();
    return Result::Ok;
}

void OutputFolder::Abort() {
    if (Host == nullptr) {
        return;
    }
    CloseFd(&Host->File);
    if (!Host->Temporary.empty() && Host->Folder >= 0) {
        sys::Unlinkat(Host->Folder, Host->Temporary.c_str(), 0);
    }
    Host->Temporary.clear();
    CloseFd(&Host->Folder);
}

} // namespace plat
