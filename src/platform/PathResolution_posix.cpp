// A game folder copied from Windows keeps the letter case of its names, while
// the tool names files in upper case or as the author typed them. Each path
// component is therefore matched ignoring ASCII letter case, an exact match
// preferred. Folder listings are cached so that resolving a path costs one
// lookup per component: a cached listing is trusted while its folder's stat
// stamp is unchanged, forgotten when the tool itself creates or removes a
// file in it, and read again when an open by a resolved name fails (file
// times may be too coarse to show a change made an instant after a listing).
#include "platform/PathResolution_posix.h"

#include "platform/FaultSwitch.h"
#include "platform/NameMatch.h"

#include <cerrno>
#include <dirent.h>
#include <new>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plat::paths {

namespace {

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
    FolderListing Names;
};

// Cached listings by folder key.
std::unordered_map<std::string, Listing>& Listings() {
    static std::unordered_map<std::string, Listing> listings;
    return listings;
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

void Append(std::string& host, std::string_view part) {
    if (!host.empty() && host.back() != '/') {
        host += '/';
    }
    host += part;
}

// The key of the folder that holds a host path's last component.
std::string ParentKey(const std::string& host) {
    SplitPath split = Split(host);
    std::string key = split.Absolute ? "/" : "";
    for (size_t k = 0; k + 1 < split.Parts.size(); ++k) {
        Append(key, split.Parts[k]);
    }
    return key;
}

// An open folder listing, closed when it goes.
struct OpenFolder {
    DIR* Dir;
    ~OpenFolder() {
        if (Dir != nullptr) {
            ::closedir(Dir);
        }
    }
};

// Reads an open folder's entries to the end; false, with errno set, when it
// cannot be read that far.
bool ReadEntries(DIR* dir, FolderListing* names) {
    for (;;) {
        struct dirent* ent = sys::Readdir(dir);
        if (ent == nullptr) {
            if (errno != 0) {
                return false;
            }
            break;
        }
        const char* name = ent->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        names->Add(name, KindOfListed(ent->d_type), false);
    }
    return true;
}

// Lists a folder (key) into the cache; null when it cannot be read, or
// could not be read to its end. A listing that cannot be opened for lack of
// memory throws std::bad_alloc, as every other allocation here does: a
// folder is never taken for one that cannot be read, nor a name for one that
// is not there, because memory ran out.
Listing* ReadListing(const std::string& key) {
    OpenFolder folder{sys::Opendir(FolderArg(key))};
    if (folder.Dir == nullptr) {
        const int error = errno;
        Forget(key);
        if (error == ENOMEM) {
            throw std::bad_alloc();
        }
        errno = error;
        return nullptr;
    }
    struct stat st;
    if (sys::Fstat(::dirfd(folder.Dir), &st) != 0) {
        Forget(key);
        return nullptr;
    }
    Listing listing;
    listing.Stamp = StampOf(st);
    if (!ReadEntries(folder.Dir, &listing.Names)) {
        const int error = errno;
        Forget(key);
        errno = error;
        return nullptr;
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
            if (sys::Stat(FolderArg(key), &st) != 0) {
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

// The actual name of part in the folder key, reading the folder again when a
// cached listing does not hold it; part itself when the folder has no such
// entry. Valid until the next call into this file.
std::string_view Lookup(const std::string& key, const std::string& part, bool forceRead) {
    bool fresh;
    Listing* listing = CurrentListing(key, forceRead, &fresh);
    if (listing == nullptr) {
        return part;
    }
    const FolderListing::Entry* actual = listing->Names.Find(part);
    if (actual == nullptr && !fresh) {
        listing = ReadListing(key);
        actual = listing != nullptr ? listing->Names.Find(part) : nullptr;
    }
    return actual != nullptr ? std::string_view(actual->Name) : std::string_view(part);
}

// Resolves the first count components of a split path. A component that
// matches no entry is kept as given, so that the open fails as it should.
std::string Resolve(const SplitPath& split, size_t count, bool forceRead) {
    std::string host = split.Absolute ? "/" : "";
    for (size_t k = 0; k < count; ++k) {
        const std::string& part = split.Parts[k];
        Append(host, part == ".." ? std::string_view(part) : Lookup(host, part, forceRead));
    }
    return host;
}

bool NotFound(int error) {
    return error == ENOENT || error == ENOTDIR;
}

struct Attempt {
    AttemptFn Fn;
    void* Context;
};

// Runs attempt on every spelling of the path's components that the folders
// hold, the exact one first and then the others in byte order, until it
// succeeds or the budget of attempts is spent. Only a folder that holds two
// names differing only in letter case (which a Windows folder cannot) offers
// more than one spelling; then the first spelling may lead to a folder
// without the file.
bool TryCaseVariants(const SplitPath& split, size_t k, const std::string& host,
                     const Attempt& attempt, std::string* found, int* budget) {
    if (k == split.Parts.size()) {
        if (--*budget < 0) {
            return false;
        }
        if (!attempt.Fn(attempt.Context, host)) {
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
        for (const FolderListing::Entry* variant : listing->Names.VariantsOf(part)) {
            variants.push_back(variant->Name); // a copy: a nested listing may replace it
        }
    }
    if (variants.empty()) {
        variants.push_back(part);
    }
    for (const std::string& variant : variants) {
        std::string next = host;
        Append(next, variant);
        if (TryCaseVariants(split, k + 1, next, attempt, found, budget)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string ToHost(const char* path) {
    std::string host(path);
    for (char& c : host) {
        if (c == '\\') {
            c = '/';
        }
    }
    return host;
}

const char* FolderArg(const std::string& key) {
    return key.empty() ? "." : key.c_str();
}

FolderListing::Kind KindOfListed(unsigned char type) {
    switch (type) {
    case DT_DIR:
        return FolderListing::Kind::Folder;
    case DT_REG:
        return FolderListing::Kind::File;
    case DT_LNK:
        return FolderListing::Kind::Link;
    case DT_UNKNOWN:
        return FolderListing::Kind::Unknown;
    default:
        return FolderListing::Kind::Other;
    }
}

const FolderListing* ReadFolder(const std::string& key) {
    Listing* listing = ReadListing(key);
    return listing != nullptr ? &listing->Names : nullptr;
}

bool ResolveFolder(const std::string& folderPart, std::string* key) {
    SplitPath split = Split(folderPart);
    for (bool forceRead : {false, true}) {
        *key = Resolve(split, split.Parts.size(), forceRead);
        struct stat st;
        if (sys::Stat(FolderArg(*key), &st) == 0 && S_ISDIR(st.st_mode)) {
            return true;
        }
    }
    return false;
}

void Forget(const std::string& key) {
    Listings().erase(key);
}

void ForgetParentOf(const char* host) {
    try {
        Forget(ParentKey(host));
    } catch (const std::bad_alloc&) {
        Listings().clear();
    }
}

std::string CreationPath(const char* path, std::string* folderKey) {
    std::string exact = ToHost(path);
    *folderKey = ParentKey(exact);
    struct stat st;
    if (sys::Lstat(exact.c_str(), &st) == 0) {
        return exact;
    }
    SplitPath split = Split(exact);
    if (split.Parts.empty() || split.Parts.back() == "..") {
        return exact;
    }
    const std::string& last = split.Parts.back();
    for (bool forceRead : {false, true}) {
        std::string folder = Resolve(split, split.Parts.size() - 1, forceRead);
        if (sys::Stat(FolderArg(folder), &st) != 0 || !S_ISDIR(st.st_mode)) {
            continue; // the folder part names no folder; look once more
        }
        *folderKey = folder;
        Append(folder, Lookup(folder, last, forceRead));
        return folder;
    }
    return exact;
}

// Tries the path as given, then resolved through the cached listings, then
// once more on a resolution that lists every folder again, and last the
// other case variants of its components.
std::string OnExistingPath(const char* path, AttemptFn fn, void* context) {
    const Attempt attempt{fn, context};
    std::string exact = ToHost(path);
    if (exact.empty()) {
        errno = ENOENT;
        return {};
    }
    if (attempt.Fn(attempt.Context, exact)) {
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
            if (attempt.Fn(attempt.Context, resolved)) {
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

} // namespace plat::paths
