// The folder search, as Windows does it on both builds: the entries of one
// folder that match a pattern, with the attributes that Windows reports. On
// Windows it is the system's own search; on Linux the whole result is
// collected when the search starts, the pattern's folder part resolved
// ignoring letter case (see Files.h) and its mask matched as NameMatch.h
// matches names.
//
// A file that a search found is opened by its found path
// (FolderSearchFoundPath, FoundFiles.h), which names exactly that entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat {

// Attribute bits of a folder entry, as the Windows folder search reports them.
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;

struct FolderEntry {
    char Name[260];      // the entry's own name, no folder part
    uint32_t Attributes; // kAttr* bits
    // False when the name holds characters that the Windows code page cannot
    // hold; Name then has '?' in their place. Windows hands out names in its
    // code page; on Linux names are the host's and always count as held (the
    // scan converts them itself, see CodePage.h).
    bool InCodePage;
    // True when the search saw something other than a folder or a regular
    // file (or a link to one): a named pipe, a socket or a device, which is
    // never opened. A link that leads nowhere is not special: it is a file
    // that cannot be opened.
    bool Special;
    // The length of a file as the search saw it, which the scan then takes
    // as the file's length; -1 where the search cannot vouch for it: a link
    // that leads nowhere, and on Windows always, where a folder's record of a
    // length may lag behind the file (the scan then asks the open file).
    int64_t Size;
};

struct FolderSearch; // an open search; owned by the caller until FolderSearchClose

// Why FolderSearchFirst gave no search, told apart so that a folder that
// cannot be read is never taken for one that is not there.
enum class SearchOutcome {
    Found,      // a search with at least one entry
    NotThere,   // nothing matches, or the folder does not exist
    Unreadable, // the folder, or the kind of one of its entries, cannot be read
    NoMemory,   // memory ran out for the search or for the folder's listing
};
struct SearchFailure {
    SearchOutcome Outcome;
    // For Unreadable: the folder or entry that could not be read, as the
    // host names it; else empty.
    char Path[260];
};

// Starts a search on a pattern such as "Audio\X\*.*" or "Data\X.ini", and
// tells, in *failure, why it found nothing. Returns null when nothing
// matches (or the folder does not exist); otherwise the first entry is in
// *entry. Every entry's kind is known: an entry whose attributes cannot be
// read ends the search as Unreadable, never guessed.
FolderSearch* FolderSearchFirst(const char* pattern, FolderEntry* entry, SearchFailure* failure);
// The same for a caller that does not ask why.
inline FolderSearch* FolderSearchFirst(const char* pattern, FolderEntry* entry) {
    SearchFailure failure;
    return FolderSearchFirst(pattern, entry, &failure);
}
// How much a search tells of each entry. Full: its kind, attributes and
// length. Kinds: whether it is a folder, a regular file or something else,
// and whether it is hidden; its length and read-only bit are not to be
// relied on (Linux: -1 and unset). A walk that opens and measures each file itself asks for Kinds,
// and where the folder's listing tells the kinds (Linux), it then makes no status query per entry.
// Windows reports everything with the listing.
enum class SearchDetail { Full, Kinds };
FolderSearch* FolderSearchFirst(const char* pattern, FolderEntry* entry, SearchFailure* failure,
                                SearchDetail detail);
// Moves to the next entry; false when there is none.
bool FolderSearchNext(FolderSearch* search, FolderEntry* entry);
// True when the search stopped because the folder could not be read any
// further, rather than after its last entry.
bool FolderSearchFailed(const FolderSearch* search);
void FolderSearchClose(FolderSearch* search);

// Owns an open search and closes it when it goes.
struct FolderSearchCloser {
    void operator()(FolderSearch* search) const { FolderSearchClose(search); }
};
using OpenFolderSearch = std::unique_ptr<FolderSearch, FolderSearchCloser>;

// The host path of an entry that the search yielded: the folder that the
// search listed, as the host names it, followed by the entry's name, with
// kHostSeparator (NameMatch.h) between folders. False when it does not fit
// in size bytes.
bool FolderSearchFoundPath(const FolderSearch* search, const FolderEntry& entry, char* out,
                           size_t size);
// Opens the entry that the search yielded read-only, while the search is
// open, with no look at it before or after: the caller knows its length from
// the search and reads no more, and a file that has become something else
// since fails that read (a named pipe never makes it wait). On Linux it
// opens the name in the folder that the search listed, which the search
// holds open, so that the path to it is not walked again. The descriptor or
// -1.
int FolderSearchOpenFound(const FolderSearch* search, const FolderEntry& entry);

} // namespace plat
