// Linux implementation of the platform layer.
#include "platform/Platform.h"

#include "platform/NameMatch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plat {

struct FolderSearch {
    std::vector<FolderEntry> Entries;
    size_t Next;
};

namespace {

// ---- Path resolution --------------------------------------------------------
//
// A game folder copied from Windows keeps the letter case of its names, while
// the tool names files in upper case or as the author typed them. Each path
// component is therefore matched ignoring ASCII letter case, an exact match
// preferred. Folder listings are cached so that resolving a path costs one
// lookup per component: a cached listing is trusted while its folder's stat
// stamp is unchanged, forgotten when the tool itself creates or removes a
// file in it, and read again when an open by a resolved name fails (file
// times may be too coarse to show a change made an instant after a listing).

std::string UpperOf(const std::string& text) {
    std::string upper(text);
    for (char& c : upper) {
        c = UpperAscii(c);
    }
    return upper;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// What identifies the state of a folder without listing it.
struct FolderStamp {
    dev_t Device;
    ino_t Inode;
    struct timespec Modified;
    struct timespec Changed;
    off_t Size;
    nlink_t Links;
};

FolderStamp StampOf(const struct stat& st) {
    return FolderStamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, st.st_size, st.st_nlink};
}

bool SameStamp(const FolderStamp& a, const FolderStamp& b) {
    return a.Device == b.Device && a.Inode == b.Inode && a.Modified.tv_sec == b.Modified.tv_sec &&
           a.Modified.tv_nsec == b.Modified.tv_nsec && a.Changed.tv_sec == b.Changed.tv_sec &&
           a.Changed.tv_nsec == b.Changed.tv_nsec && a.Size == b.Size && a.Links == b.Links;
}

struct Listing {
    FolderStamp Stamp;
    // Upper-case name -> the actual names of that spelling, in byte order.
    std::unordered_map<std::string, std::vector<std::string>> ByUpper;
};

// Cached listings by folder key: the folder's host path with single '/'
// between components and no "." components; "" is the current folder.
std::unordered_map<std::string, Listing>& Listings() {
    static std::unordered_map<std::string, Listing> listings;
    return listings;
}

const char* FolderArg(const std::string& key) {
    return key.empty() ? "." : key.c_str();
}

struct SplitPath {
    bool Absolute = false;
    std::vector<std::string> Parts; // no empty and no "." parts
};

SplitPath Split(const std::string& path) {
    SplitPath split;
    split.Absolute = !path.empty() && IsSeparator(path[0]);
    size_t at = 0;
    while (at < path.size()) {
        size_t end = at;
        while (end < path.size() && !IsSeparator(path[end])) {
            ++end;
        }
        std::string part = path.substr(at, end - at);
        if (!part.empty() && part != ".") {
            split.Parts.push_back(std::move(part));
        }
        at = end + 1;
    }
    return split;
}

void Append(std::string& host, const std::string& part) {
    if (!host.empty() && host.back() != '/') {
        host += '/';
    }
    host += part;
}

// The folder key of the folder that holds a host path's last component.
std::string ParentKey(const std::string& host) {
    SplitPath split = Split(host);
    std::string key = split.Absolute ? "/" : "";
    for (size_t k = 0; k + 1 < split.Parts.size(); ++k) {
        Append(key, split.Parts[k]);
    }
    return key;
}

void Forget(const std::string& key) {
    Listings().erase(key);
}

// Lists a folder (key) into the cache; null when it cannot be read.
Listing* ReadListing(const std::string& key) {
    DIR* dir = ::opendir(FolderArg(key));
    if (dir == nullptr) {
        Forget(key);
        return nullptr;
    }
    struct stat st;
    if (::fstat(::dirfd(dir), &st) != 0) {
        ::closedir(dir);
        Forget(key);
        return nullptr;
    }
    Listing listing;
    listing.Stamp = StampOf(st);
    while (struct dirent* ent = ::readdir(dir)) {
        std::string name(ent->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        listing.ByUpper[UpperOf(name)].push_back(std::move(name));
    }
    ::closedir(dir);
    for (auto& [upper, names] : listing.ByUpper) {
        if (names.size() > 1) {
            std::sort(names.begin(), names.end());
        }
    }
    Listing& stored = Listings()[key];
    stored = std::move(listing);
    return &stored;
}

// The cached listing of a folder while it is still valid, else a new one.
// *fresh tells whether it was read just now.
Listing* CurrentListing(const std::string& key, bool forceRead, bool* fresh) {
    *fresh = true;
    if (!forceRead) {
        auto it = Listings().find(key);
        if (it != Listings().end()) {
            struct stat st;
            if (::stat(FolderArg(key), &st) != 0) {
                Listings().erase(it);
                return nullptr;
            }
            if (SameStamp(it->second.Stamp, StampOf(st))) {
                *fresh = false;
                return &it->second;
            }
        }
    }
    return ReadListing(key);
}

// The actual name of a component in a listing: the exact spelling when it is
// there, else the first of its case variants; null when there is none.
const std::string* Pick(const Listing& listing, const std::string& part) {
    auto it = listing.ByUpper.find(UpperOf(part));
    if (it == listing.ByUpper.end()) {
        return nullptr;
    }
    for (const std::string& name : it->second) {
        if (name == part) {
            return &name;
        }
    }
    return &it->second.front();
}

// The actual name of part in the folder key, reading the folder again when a
// cached listing does not hold it; null when the folder has no such entry.
const std::string* Lookup(const std::string& key, const std::string& part, bool forceRead) {
    bool fresh;
    Listing* listing = CurrentListing(key, forceRead, &fresh);
    if (listing == nullptr) {
        return nullptr;
    }
    const std::string* actual = Pick(*listing, part);
    if (actual == nullptr && !fresh) {
        listing = ReadListing(key);
        actual = listing != nullptr ? Pick(*listing, part) : nullptr;
    }
    return actual;
}

// Resolves the first count components of a split path. A component that
// matches no entry is kept as given, so that the open fails as it should.
std::string Resolve(const SplitPath& split, size_t count, bool forceRead) {
    std::string host = split.Absolute ? "/" : "";
    for (size_t k = 0; k < count; ++k) {
        const std::string& part = split.Parts[k];
        const std::string* actual = part == ".." ? nullptr : Lookup(host, part, forceRead);
        Append(host, actual != nullptr ? *actual : part);
    }
    return host;
}

std::string ToHost(const char* path) {
    std::string host(path);
    for (char& c : host) {
        if (c == '\\') {
            c = '/';
        }
    }
    return host;
}

bool NotFound(int error) {
    return error == ENOENT || error == ENOTDIR;
}

// Runs attempt on every spelling of the path's components that the folders
// hold, the exact one first, until it succeeds or the budget of attempts is
// spent. Only a folder that holds two names differing only in letter case
// (which a Windows folder cannot) offers more than one spelling; then the
// first spelling may lead to a folder without the file.
template <typename Attempt>
bool TryCaseVariants(const SplitPath& split, size_t k, const std::string& host, Attempt& attempt,
                     std::string* found, int* budget) {
    if (k == split.Parts.size()) {
        if (--*budget < 0) {
            return false;
        }
        if (!attempt(host)) {
            return false;
        }
        *found = host;
        return true;
    }
    const std::string& part = split.Parts[k];
    std::vector<std::string> variants;
    bool fresh;
    Listing* listing = part == ".." ? nullptr : CurrentListing(host, false, &fresh);
    if (listing != nullptr) {
        auto it = listing->ByUpper.find(UpperOf(part));
        if (it != listing->ByUpper.end()) {
            variants = it->second; // a copy: a nested listing may replace it
        }
    }
    if (variants.empty()) {
        variants.push_back(part);
    }
    std::stable_partition(variants.begin(), variants.end(),
                          [&](const std::string& name) { return name == part; });
    for (const std::string& variant : variants) {
        std::string next = host;
        Append(next, variant);
        if (TryCaseVariants(split, k + 1, next, attempt, found, budget)) {
            return true;
        }
    }
    return false;
}

// Runs attempt (a function of a host path that returns false and sets errno
// on failure) on the path as given, then on the path resolved through the
// cached listings, then once more on a resolution that lists every folder
// again, and last on the other case variants of its components. Returns the
// path that succeeded, or an empty text.
template <typename Attempt> std::string OnExistingPath(const char* path, Attempt attempt) {
    std::string exact = ToHost(path);
    if (exact.empty()) {
        errno = ENOENT;
        return {};
    }
    if (attempt(exact)) {
        return exact;
    }
    if (!NotFound(errno)) {
        return {};
    }
    SplitPath split = Split(exact);
    std::string tried = exact;
    for (bool forceRead : {false, true}) {
        std::string resolved = Resolve(split, split.Parts.size(), forceRead);
        if (resolved.empty()) {
            break;
        }
        if (resolved != tried) {
            if (attempt(resolved)) {
                return resolved;
            }
            if (!NotFound(errno)) {
                return {};
            }
            tried = resolved;
        }
    }
    if (split.Parts.empty()) {
        return {};
    }
    std::string found;
    int budget = 16;
    if (TryCaseVariants(split, 0, split.Absolute ? "/" : "", attempt, &found, &budget)) {
        return found;
    }
    errno = ENOENT;
    return {};
}

// The host path at which a file is created: the existing file whose name
// differs only in letter case when there is one, as Windows keeps that name.
// *folderKey receives the key of the folder that will hold it.
std::string CreationPath(const char* path, std::string* folderKey) {
    std::string exact = ToHost(path);
    *folderKey = ParentKey(exact);
    struct stat st;
    if (::lstat(exact.c_str(), &st) == 0) {
        return exact;
    }
    SplitPath split = Split(exact);
    if (split.Parts.empty() || split.Parts.back() == "..") {
        return exact;
    }
    const std::string& last = split.Parts.back();
    for (bool forceRead : {false, true}) {
        std::string folder = Resolve(split, split.Parts.size() - 1, forceRead);
        if (::stat(FolderArg(folder), &st) != 0 || !S_ISDIR(st.st_mode)) {
            continue; // the folder part names no folder; look once more
        }
        *folderKey = folder;
        const std::string* actual = Lookup(folder, last, forceRead);
        Append(folder, actual != nullptr ? *actual : last);
        return folder;
    }
    return exact;
}

// Fails for a folder, as opening a folder as a file does on Windows.
bool RefuseFolder(int fd) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return true;
    }
    return false;
}

bool CreatesFile(const char* mode) {
    return std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr;
}

// ---- Folder search ------------------------------------------------------------

uint32_t AttributesOf(int dirFd, const std::string& name) {
    uint32_t attributes = 0;
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, 0) != 0) {
        attributes = kAttrArchive; // a link whose target cannot be read
    } else {
        attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
        if ((st.st_mode & S_IWUSR) == 0) {
            attributes |= kAttrReadOnly;
        }
    }
    if (name[0] == '.' && name != "." && name != "..") {
        attributes |= kAttrHidden;
    }
    return attributes;
}

// The folder key of a pattern's folder part, or false when it names no
// folder.
bool SearchFolder(const std::string& folderPart, std::string* key) {
    SplitPath split = Split(folderPart);
    for (bool forceRead : {false, true}) {
        *key = Resolve(split, split.Parts.size(), forceRead);
        struct stat st;
        if (::stat(FolderArg(*key), &st) == 0 && S_ISDIR(st.st_mode)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Windows paths are limited to 259 characters; a longer pattern finds
// nothing, which also ends a walk into a folder link that loops back.
constexpr size_t kMaxPatternChars = 259;

FolderSearch* FolderSearchFirst(const char* pattern, FolderEntry* entry) {
    if (pattern == nullptr || std::strlen(pattern) > kMaxPatternChars) {
        return nullptr;
    }
    std::string host = ToHost(pattern);
    size_t slash = host.rfind('/');
    std::string folderPart = slash == std::string::npos ? std::string() : host.substr(0, slash + 1);
    std::string mask = slash == std::string::npos ? host : host.substr(slash + 1);
    if (mask.empty() || mask == "." || mask == "..") {
        return nullptr;
    }
    std::string key;
    if (!SearchFolder(folderPart, &key)) {
        return nullptr;
    }
    // The search always reads the folder as it is now, and leaves the new
    // listing in the cache for the opens that follow.
    Listing* listing = ReadListing(key);
    if (listing == nullptr) {
        return nullptr;
    }

    struct Match {
        std::string Upper;
        const std::string* Name;
    };
    std::vector<Match> matches;
    static const std::string kDot = ".";
    static const std::string kDotDot = "..";
    bool wildcard = mask.find_first_of("*?") != std::string::npos;
    if (wildcard) {
        for (const auto& [upper, names] : listing->ByUpper) {
            for (const std::string& name : names) {
                if (MaskMatches(mask, name)) {
                    matches.push_back(Match{upper, &name});
                }
            }
        }
        std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
            return a.Upper != b.Upper ? a.Upper < b.Upper : *a.Name < *b.Name;
        });
        // The folder's own entries come first.
        std::vector<Match> dots;
        for (const std::string* dot : {&kDot, &kDotDot}) {
            if (MaskMatches(mask, *dot)) {
                dots.push_back(Match{*dot, dot});
            }
        }
        matches.insert(matches.begin(), dots.begin(), dots.end());
    } else if (const std::string* name = Pick(*listing, mask)) {
        matches.push_back(Match{UpperOf(*name), name});
    }
    if (matches.empty()) {
        return nullptr;
    }

    FolderSearch* search = new (std::nothrow) FolderSearch{};
    if (search == nullptr) {
        return nullptr;
    }
    int dirFd = ::open(FolderArg(key), O_RDONLY | O_DIRECTORY);
    search->Entries.resize(matches.size());
    for (size_t k = 0; k < matches.size(); ++k) {
        FolderEntry& out = search->Entries[k];
        std::snprintf(out.Name, sizeof out.Name, "%s", matches[k].Name->c_str());
        out.Attributes = dirFd >= 0 ? AttributesOf(dirFd, *matches[k].Name) : kAttrArchive;
    }
    if (dirFd >= 0) {
        ::close(dirFd);
    }
    search->Next = 1;
    *entry = search->Entries[0];
    return search;
}

bool FolderSearchNext(FolderSearch* search, FolderEntry* entry) {
    if (search == nullptr || search->Next >= search->Entries.size()) {
        return false;
    }
    *entry = search->Entries[search->Next++];
    return true;
}

void FolderSearchClose(FolderSearch* search) {
    delete search;
}

FILE* OpenStream(const char* path, const char* mode) {
    if (CreatesFile(mode)) {
        std::string folderKey;
        std::string target = CreationPath(path, &folderKey);
        FILE* stream = std::fopen(target.c_str(), mode);
        if (stream != nullptr) {
            Forget(folderKey);
        }
        return stream;
    }
    FILE* stream = nullptr;
    OnExistingPath(path, [&](const std::string& host) {
        stream = std::fopen(host.c_str(), mode);
        if (stream != nullptr && RefuseFolder(::fileno(stream))) {
            std::fclose(stream);
            stream = nullptr;
            errno = EISDIR;
        }
        return stream != nullptr;
    });
    return stream;
}

bool SeekStream(FILE* stream, uint64_t offset) {
    return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}
bool SeekStreamEnd(FILE* stream) {
    return fseeko(stream, 0, SEEK_END) == 0;
}
int64_t TellStream(FILE* stream) {
    return ftello(stream);
}

int OpenDescriptor(const char* path, Access access, bool createTruncate) {
    int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    if (createTruncate) {
        std::string folderKey;
        std::string target = CreationPath(path, &folderKey);
        int fd = ::open(target.c_str(), flags | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            Forget(folderKey);
        }
        return fd;
    }
    int fd = -1;
    OnExistingPath(path, [&](const std::string& host) {
        fd = ::open(host.c_str(), flags);
        if (fd >= 0 && RefuseFolder(fd)) {
            ::close(fd);
            fd = -1;
            errno = EISDIR;
        }
        return fd >= 0;
    });
    return fd;
}

int32_t ReadDescriptor(int fd, void* buffer, int32_t count) {
    ssize_t got = ::read(fd, buffer, static_cast<size_t>(count));
    return static_cast<int32_t>(got);
}

int64_t SeekDescriptor(int fd, int64_t offset) {
    return ::lseek(fd, offset, SEEK_SET);
}
int CloseDescriptor(int fd) {
    return ::close(fd) == 0 ? 0 : -1;
}
int64_t DescriptorLength(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int64_t FileLength(const char* path) {
    int fd = OpenDescriptor(path, Access::Read, false);
    if (fd < 0) {
        return -1;
    }
    int64_t len = DescriptorLength(fd);
    ::close(fd);
    return len;
}

bool RemoveFile(const char* path) {
    std::string removed = OnExistingPath(path, [](const std::string& host) {
        struct stat st;
        if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false; // never a folder, nor a link to one
        }
        return ::unlink(host.c_str()) == 0;
    });
    if (removed.empty()) {
        return false;
    }
    Forget(ParentKey(removed));
    return true;
}

bool CurrentFolder(char* buffer, size_t size) {
    return ::getcwd(buffer, size) != nullptr;
}

bool FreeSpaceExtended(const char* folder, bool* found, uint64_t* freeBytesToCaller) {
    *found = true;
    struct statvfs vfs;
    if (::statvfs(folder, &vfs) != 0) {
        return false;
    }
    *freeBytesToCaller = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return true;
}

bool FreeSpaceBasic(uint32_t* sectorsPerCluster, uint32_t* bytesPerSector, uint32_t* freeClusters) {
    struct statvfs vfs;
    if (::statvfs(".", &vfs) != 0) {
        return false;
    }
    *sectorsPerCluster = 1;
    *bytesPerSector = static_cast<uint32_t>(vfs.f_frsize);
    *freeClusters = vfs.f_bavail > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(vfs.f_bavail);
    return true;
}

static_assert(sizeof(pthread_mutex_t) <= sizeof(LockStorage::Bytes));

void LockCreate(LockStorage* lock) {
    pthread_mutex_init(new (lock->Bytes) pthread_mutex_t, nullptr);
}
void LockEnter(LockStorage* lock) {
    pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(lock->Bytes));
}
void LockLeave(LockStorage* lock) {
    pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(lock->Bytes));
}
void LockDestroy(LockStorage* lock) {
    pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(lock->Bytes));
}
uint32_t CurrentThreadId() {
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

bool StdoutIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

void WaitForKey() {
    if (::isatty(STDIN_FILENO) != 1) {
        return;
    }
    struct termios saved;
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
        return;
    }
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    unsigned char key = 0;
    ssize_t got;
    do {
        got = ::read(STDIN_FILENO, &key, 1);
    } while (got < 0 && errno == EINTR);
    if (got == 1 && key == 0x1B) {
        // An arrow, function or editing key arrives as an escape sequence;
        // take the rest of it so that it does not reach the shell.
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 1;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        unsigned char rest[32];
        while (::read(STDIN_FILENO, rest, sizeof rest) > 0) {
        }
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

} // namespace plat
