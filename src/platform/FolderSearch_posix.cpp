// The Windows folder search on Linux: the whole result is collected when the
// search starts, in the order and with the attributes that Windows reports.
// The pattern's folder part is resolved ignoring letter case once; the
// folder found is the one listed, and the one that the found paths of its
// entries name.
#include "platform/FolderSearch.h"

#include "platform/FaultSwitch.h"
#include "platform/FolderListing.h"
#include "platform/NameMatch.h"
#include "platform/PathResolution_posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat {

struct FolderSearch {
    FolderSearch() = default;
    FolderSearch(const FolderSearch&) = delete;
    FolderSearch& operator=(const FolderSearch&) = delete;
    ~FolderSearch() {
        if (Fd >= 0) {
            ::close(Fd);
        }
    }

    std::vector<FolderEntry> Entries;
    size_t Next = 0;
    std::string HostFolder; // the folder listed, with a final '/'; "" for the current one
    int Fd = -1;            // the folder listed, open while the search is
};

namespace {

// *readable is false when the entry's kind cannot be read for a reason
// other than a link that leads nowhere; *special tells whether it is
// neither a folder nor a regular file; *size is its length, -1 when unread.
// kind is what the listing told of the entry; with SearchDetail::Kinds it is
// taken where it tells a folder, a regular file or a special file, and the
// entry itself is asked only for a link or an entry the listing left open.
uint32_t AttributesOf(int dirFd, const char* name, FolderListing::Kind kind, SearchDetail detail,
                      bool* readable, bool* special, int64_t* size) {
    using Kind = FolderListing::Kind;
    uint32_t attributes = 0;
    *readable = true;
    *special = false;
    *size = -1;
    const bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
    const bool listed =
        detail == SearchDetail::Kinds && !dots && kind != Kind::Unknown && kind != Kind::Link;
    struct stat st;
    if (listed) {
        attributes = kind == Kind::Folder ? kAttrDirectory : kAttrArchive;
        *special = kind != Kind::Folder && kind != Kind::File;
    } else if (sys::Fstatat(dirFd, name, &st, 0) != 0) {
        // A link whose target is missing or loops is a file that cannot be
        // opened, and ends the build when its length is taken.
        // The folder's own entries are folders whatever the status says.
        *readable = dots || errno == ENOENT || errno == ELOOP;
        attributes = dots ? kAttrDirectory : kAttrArchive;
    } else {
        attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
        *special = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
        *size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
        if ((st.st_mode & S_IWUSR) == 0) {
            attributes |= kAttrReadOnly;
        }
    }
    if (name[0] == '.' && !dots) {
        attributes |= kAttrHidden;
    }
    return attributes;
}

// A name into a buffer of size bytes, cut to fit.
void CopyName(char* out, size_t size, const char* name) {
    const size_t length = std::strlen(name);
    const size_t kept = length < size ? length : size - 1;
    std::memcpy(out, name, kept);
    out[kept] = '\0';
}

// Windows paths are limited to 259 characters; a longer pattern finds
// nothing, which also ends a walk into a folder link that loops back.
constexpr size_t kMaxPatternChars = 259;

bool Missing(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

// A folder that the search could not resolve or read: not there when it is
// missing or not a folder, else unreadable (a folder on the way that may not
// be searched, an I/O error).
SearchOutcome OutcomeForFolder(const std::string& key) {
    struct stat st;
    if (sys::Stat(paths::FolderArg(key), &st) != 0) {
        return Missing(errno) ? SearchOutcome::NotThere : SearchOutcome::Unreadable;
    }
    return S_ISDIR(st.st_mode) ? SearchOutcome::Unreadable : SearchOutcome::NotThere;
}

std::nullptr_t Unreadable(SearchFailure* failure, const std::string& path) {
    failure->Outcome = SearchOutcome::Unreadable;
    std::snprintf(failure->Path, sizeof failure->Path, "%s", paths::FolderArg(path));
    return nullptr;
}

std::nullptr_t FolderFailure(SearchFailure* failure, const std::string& key) {
    if (errno == ENOMEM) {
        throw std::bad_alloc(); // told as NoMemory by FolderSearchFirst
    }
    if (OutcomeForFolder(key) == SearchOutcome::NotThere) {
        return nullptr;
    }
    return Unreadable(failure, key);
}

// An open descriptor, closed when it goes.
struct OpenDescriptorOf {
    int Fd;
    ~OpenDescriptorOf() {
        if (Fd >= 0) {
            ::close(Fd);
        }
    }
};

// FolderSearchFirst on a pattern of a length that the search takes; it may
// throw std::bad_alloc.
FolderSearch* SearchFirst(const char* pattern, FolderEntry* entry, SearchFailure* failure,
                          SearchDetail detail) {
    std::string host = paths::ToHost(pattern);
    size_t slash = host.rfind('/');
    std::string folderPart = slash == std::string::npos ? std::string() : host.substr(0, slash + 1);
    std::string mask = slash == std::string::npos ? host : host.substr(slash + 1);
    if (mask.empty() || mask == "." || mask == "..") {
        return nullptr;
    }
    std::string key;
    if (!paths::ResolveFolder(folderPart, &key)) {
        return FolderFailure(failure, key);
    }
    // The search always reads the folder as it is now, and leaves the new
    // listing in the cache for the opens that follow.
    const FolderListing* listing = paths::ReadFolder(key);
    if (listing == nullptr) {
        return FolderFailure(failure, key);
    }

    // The entries found, in the order that the search gives them; the
    // folder's own entries, which the listing does not hold, come first, as
    // kDot and kDotDot.
    const FolderListing::Entry kDot{".", FolderListing::Kind::Folder, false};
    const FolderListing::Entry kDotDot{"..", FolderListing::Kind::Folder, false};
    std::vector<const FolderListing::Entry*> matches;
    bool wildcard = mask.find_first_of("*?") != std::string::npos;
    if (wildcard) {
        if (MaskMatches(mask, ".")) {
            matches.push_back(&kDot);
        }
        if (MaskMatches(mask, "..")) {
            matches.push_back(&kDotDot);
        }
        const size_t listed = matches.size();
        for (const FolderListing::Entry& e : listing->Entries()) {
            if (MaskMatches(mask, e.Name.c_str())) {
                matches.push_back(&e);
            }
        }
        std::sort(matches.begin() + static_cast<ptrdiff_t>(listed), matches.end(),
                  [](const FolderListing::Entry* a, const FolderListing::Entry* b) {
                      return BeforeInSearchOrder(a->Name, b->Name);
                  });
    } else if (const FolderListing::Entry* name = listing->Find(mask); name != nullptr) {
        matches.push_back(name);
    }
    if (matches.empty()) {
        return nullptr;
    }

    std::unique_ptr<FolderSearch> search(new FolderSearch{});
    search->Entries.resize(matches.size());
    search->HostFolder = key;
    if (!key.empty() && key.back() != '/') {
        search->HostFolder += '/';
    }
    OpenDescriptorOf folder{sys::Open(paths::FolderArg(key), O_RDONLY | O_DIRECTORY)};
    if (folder.Fd < 0) {
        return FolderFailure(failure, key);
    }
    // A listing is kept for the paths that lead through the folder; a folder
    // with no sub-folder among the entries found leads nowhere the scan goes
    // next, and the listing of a folder of many files is large.
    bool leadsOn = false;
    for (size_t k = 0; k < matches.size(); ++k) {
        FolderEntry& out = search->Entries[k];
        const FolderListing::Entry& match = *matches[k];
        const bool own = &match == &kDot || &match == &kDotDot;
        const char* name = match.Name.c_str();
        CopyName(out.Name, sizeof out.Name, name);
        bool readable;
        out.Attributes =
            AttributesOf(folder.Fd, name, match.What, detail, &readable, &out.Special, &out.Size);
        out.InCodePage = true;
        if (!readable) {
            return Unreadable(failure, search->HostFolder + out.Name);
        }
        leadsOn = leadsOn || (!own && (out.Attributes & kAttrDirectory) != 0);
    }
    if (!leadsOn) {
        paths::Forget(key);
    }
    search->Next = 1;
    search->Fd = folder.Fd;
    folder.Fd = -1;
    *entry = search->Entries[0];
    failure->Outcome = SearchOutcome::Found;
    return search.release();
}

} // namespace

bool FolderSearchFailed(const FolderSearch*) {
    return false; // the whole listing is read when the search starts
}

FolderSearch* FolderSearchFirst(const char* pattern, FolderEntry* entry, SearchFailure* failure) {
    return FolderSearchFirst(pattern, entry, failure, SearchDetail::Full);
}

FolderSearch* FolderSearchFirst(const char* pattern, FolderEntry* entry, SearchFailure* failure,
                                SearchDetail detail) {
    failure->Outcome = SearchOutcome::NotThere;
    failure->Path[0] = '\0';
    if (pattern == nullptr || std::strlen(pattern) > kMaxPatternChars) {
        return nullptr;
    }
    try {
        return SearchFirst(pattern, entry, failure, detail);
    } catch (const std::bad_alloc&) {
        failure->Outcome = SearchOutcome::NoMemory;
        failure->Path[0] = '\0';
        errno = ENOMEM;
        return nullptr;
    }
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

int FolderSearchOpenFound(const FolderSearch* search, const FolderEntry& entry) {
    // O_NONBLOCK: a file replaced by a named pipe fails its read at once.
    return sys::Openat(search->Fd, entry.Name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool FolderSearchFoundPath(const FolderSearch* search, const FolderEntry& entry, char* out,
                           size_t size) {
    if (size == 0) {
        return false;
    }
    const std::string& folder = search->HostFolder;
    const size_t name = std::strlen(entry.Name);
    if (folder.size() + name >= size) {
        // Cut to fit, as a message may still show it.
        const size_t kept = folder.size() < size ? folder.size() : size - 1;
        std::memcpy(out, folder.data(), kept);
        CopyName(out + kept, size - kept, entry.Name);
        return false;
    }
    std::memcpy(out, folder.data(), folder.size());
    std::memcpy(out + folder.size(), entry.Name, name + 1);
    return true;
}

} // namespace plat
