// The only interface between the tool and its host system. Everything that
// differs between Windows and Linux lives behind these functions, one file
// per concept and platform (*_win32.cpp, *_posix.cpp):
//   FolderSearch_*  the folder search (FolderSearchFirst/Next/Close)
//   Files_*         streams, descriptors, file length and removal
//   Disk_*          the current folder and the free disk space
//   Threads_*       the lock and the thread id
//   Console_*       the terminal test and the key wait
//   Interrupt_*     Ctrl+C, a closed terminal and kill requests, held during
//                   a build (declared in Interrupt.h)
//   StandardStreams_* the standard descriptors at start-up (StandardStreams.h)
//   CodePage_*      names in the Windows code page (CodePage.h)
// On Linux the folder search and the file functions share the path
// resolution of PathResolution_posix.cpp, and the search matches its masks
// with NameMatch.cpp (plain string logic, built on both platforms).
//
// Every fallible operation passes the fault switch (FaultSwitch.h), and no
// function lets an allocation failure escape: it fails as it fails for any
// other reason (null, -1, false, SearchOutcome::NoMemory) with errno ENOMEM.
//
// Paths are the tool's own path texts: relative to the current folder, with
// '\' (or '/') between folders. On Linux every component is matched ignoring
// ASCII letter case, an exact match preferred, so that a game folder copied
// from Windows behaves as it does there. To keep that cheap the Linux layer
// holds the layer's one piece of state: a cache of folder listings for the
// life of the process, checked against each folder's status before use.
// A file that a folder search found is opened by its found path instead
// (FolderSearchFoundPath), which names exactly that entry.
//
// Files are treated as Windows treats them on both builds: a file whose
// owner may not write it (the read-only attribute) is neither created over,
// opened for writing nor removed, and a file is never created under a name
// that holds a character Windows forbids in names. A file is never created,
// truncated, written or removed through a link (on Windows a reparse point)
// of its name: the link is in the way, as a folder of that name is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace plat {

// ---- Folder search -------------------------------------------------------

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

// Starts a search on a pattern such as "Audio\X\*.*" or "Data\X.ini". Returns
// null when nothing matches (or the folder does not exist); otherwise the
// first entry is in *entry.
FolderSearch* FolderSearchFirst(const char* pattern, FolderEntry* entry);
// Moves to the next entry; false when there is none.
bool FolderSearchNext(FolderSearch* search, FolderEntry* entry);
void FolderSearchClose(FolderSearch* search);

// Why FolderSearchFirst gave no search, told apart so that a folder that
// cannot be read is never taken for one that is not there.
enum class SearchOutcome {
    Found,      // a search with at least one entry
    NotThere,   // nothing matches, or the folder does not exist
    Unreadable, // the folder, or the kind of one of its entries, cannot be read
    NoMemory,   // the search could not be allocated
};
struct SearchFailure {
    SearchOutcome Outcome;
    // For Unreadable: the folder or entry that could not be read, as the
    // host names it; else empty.
    char Path[260];
};
// FolderSearchFirst that tells, in *failure, why it found nothing. Every
// entry's kind is known: an entry whose attributes cannot be read ends the
// search as Unreadable, never guessed.
FolderSearch* FolderSearchFirst(const char* pattern, FolderEntry* entry, SearchFailure* failure);
// How much a search tells of each entry. Full: its kind, attributes and
// length. Kinds: whether it is a folder, a regular file or something else,
// and whether it is hidden; its length and read-only bit are not to be
// relied on (Linux: -1 and unset). A walk that opens and measures each file itself asks for Kinds,
// and where the folder's listing tells the kinds (Linux), it then makes no status query per entry.
// Windows reports everything with the listing.
enum class SearchDetail { Full, Kinds };
FolderSearch* FolderSearchFirst(const char* pattern, FolderEntry* entry, SearchFailure* failure,
                                SearchDetail detail);
// True when the search stopped because the folder could not be read any
// further, rather than after its last entry.
bool FolderSearchFailed(const FolderSearch* search);

// Owns an open search and closes it when it goes.
struct FolderSearchCloser {
    void operator()(FolderSearch* search) const { FolderSearchClose(search); }
};
using OpenFolderSearch = std::unique_ptr<FolderSearch, FolderSearchCloser>;

// The separator that host paths, such as the found paths below, put between
// folders. The tool's own path texts take either.
#if defined(_WIN32)
constexpr char kHostSeparator = '\\';
#else
constexpr char kHostSeparator = '/';
#endif

// The host path of an entry that the search yielded: the folder that the
// search listed, as the host names it, followed by the entry's name. False
// when it does not fit in size bytes.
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

// ---- Files ---------------------------------------------------------------

// Opens a buffered stream with a C run-time mode ("rb", "wb", "wb+", ...).
// A file that is created replaces an existing file whose name differs only in
// letter case. Null on failure, also for a mode that writes when the file is
// read-only, and for a name that Windows forbids when the mode creates.
FILE* OpenStream(const char* path, const char* mode);

// Reads and writes of buffered streams, as fread and fwrite with an element
// size of 1: the bytes moved, fewer on an error or at the end of the file.
size_t ReadStream(FILE* stream, void* buffer, size_t count);
size_t WriteStream(FILE* stream, const void* buffer, size_t count);
// 0 or EOF, as fflush and fclose; a stream that fails to close is gone too.
int FlushStream(FILE* stream);
int CloseStream(FILE* stream);

// Positions of buffered streams as 64-bit values, so that files between 2 and
// 4 GB are addressed on a 32-bit host too.
bool SeekStream(FILE* stream, uint64_t offset);
bool SeekStreamEnd(FILE* stream);
int64_t TellStream(FILE* stream); // -1 on failure

// Descriptor I/O in binary mode, without sharing restrictions.
enum class Access { Read, Write, ReadWrite };
// createTruncate: create the file if missing (readable and writable), empty
// it if present. Returns the descriptor or -1; the rules of OpenStream apply.
int OpenDescriptor(const char* path, Access access, bool createTruncate);
// Bytes read, 0 at the end of the file, -1 on error.
int32_t ReadDescriptor(int fd, void* buffer, int32_t count);
// Seeks from the start of the file. Returns the new position or -1.
int64_t SeekDescriptor(int fd, int64_t offset);
int CloseDescriptor(int fd); // 0 or -1
int64_t DescriptorLength(int fd);

// Length of a file opened read-only, or -1 when it cannot be opened.
int64_t FileLength(const char* path);

// Opens an existing regular file (or a link to one) read-only, as
// OpenDescriptor does, without ever waiting: a named pipe, a socket, a
// device or a folder fails at once, with *special set. The descriptor, or -1
// with errno telling why.
int OpenRegularDescriptor(const char* path, bool* special);
// The same, with the file's length in *length as the open found it (-1 when
// it could not be taken), which saves a status query of its own.
int OpenRegularDescriptor(const char* path, bool* special, int64_t* length);

// Removes a file (never a folder, a link or a read-only file). A missing file
// is no error worth telling: the result only says whether something was
// removed. A file of the name as given is removed without allocating, so
// that a failure's clean-up works when memory has run out.
bool RemoveFile(const char* path);
// Removes a file that this process created, whatever its mode now, without
// looking at it first.
bool RemoveOwnFile(const char* path);
// Whether a file of the tool's own could be created (or truncated) at the
// path by the rules above, without creating anything: nothing in the way
// (a folder, a link, a read-only file) and no name that Windows forbids.
bool MayCreateFile(const char* path);

// Whether a name (one path component, in the host's text: UTF-8 on Linux,
// the code page on Windows) is a device name that Windows keeps for itself
// (see DeviceNameUtf8 in NameMatch.h). Both builds refuse to create, pack
// or read files of such names.
bool IsDeviceName(const char* name);

// ---- Files found by a folder search -----------------------------------------

// These take a path made by FolderSearchFoundPath and reach exactly the entry
// found, without a lookup that ignores letter case: a file that has gone
// since is missing, never replaced by a variant of its name. Only a regular
// file (or a link to one) opens, and never in a way that waits: a named
// pipe, a socket, a device or a folder fails at once.

// Opens a found file read-only; the descriptor or -1.
int OpenFoundDescriptor(const char* foundPath);
// Opens a file that the folder search did not see as special (FolderEntry)
// read-only, with *length its length as the open sees it: one open serves
// the length and the header copy. -1 when it cannot be opened; *special then
// tells whether it has become something other than a regular file.
int OpenFoundRegular(const char* foundPath, int64_t* length, bool* special);
// Opens a found file as a binary stream for reading; null on failure.
FILE* OpenFoundStream(const char* foundPath);
// The length of a found file as an open for reading sees it; -1 when it
// cannot be opened. *special tells whether the entry is there but is not a
// regular file.
int64_t FoundFileLength(const char* foundPath, bool* special);

// A folder whose found files are opened by their names: on Linux it is held
// open, so that the path to it is not walked again for each file; on
// Windows its path is kept and each name joined to it.
struct HeldFolder;
// The folder part of a found path (FolderSearchFoundPath without the
// entry's name, "" for the current folder); null when it cannot be held.
HeldFolder* HoldFolder(const char* foundFolder);
// OpenFoundRegular of an entry's name in a held folder.
int OpenFoundRegularIn(const HeldFolder* folder, const char* name, int64_t* length, bool* special);
void ReleaseFolder(HeldFolder* folder);

// ---- File identity ---------------------------------------------------------

// Which file a name leads to: two names of one file (links followed, hard
// links alike) give equal identities.
struct FileId {
    uint64_t Volume = 0;
    uint64_t Index = 0;
    bool operator==(const FileId&) const = default;
};
// Of the file that a tool path names, resolved as the tool's opens and
// creations resolve it; false when there is none or it cannot be told.
bool PathFileId(const char* path, FileId* id);
// Of the file at a found path (FolderSearchFoundPath), taken exactly.
bool FoundFileId(const char* foundPath, FileId* id);

// ---- Folder and disk -------------------------------------------------------

// The current folder's path; false when it cannot be read or does not fit.
bool CurrentFolder(char* buffer, size_t size);

// Whether the path, taken exactly as given (no letter-case matching), names
// an existing folder, following links.
bool FolderExists(const char* path);
// Makes the path, taken exactly as given, the current folder.
bool ChangeFolder(const char* path);

// The extended free-space query. *found tells whether the query exists on
// this system; the result tells whether it answered.
bool FreeSpaceExtended(const char* folder, bool* found, uint64_t* freeBytesToCaller);
// The basic free-space query for the root of the current drive.
bool FreeSpaceBasic(uint32_t* sectorsPerCluster, uint32_t* bytesPerSector, uint32_t* freeClusters);

// ---- Lock and thread -------------------------------------------------------

struct LockStorage {
    alignas(16) unsigned char Bytes[64];
};
void LockCreate(LockStorage* lock);
void LockEnter(LockStorage* lock);
void LockLeave(LockStorage* lock);
void LockDestroy(LockStorage* lock);
uint32_t CurrentThreadId();

// ---- Console ---------------------------------------------------------------

bool StdoutIsTerminal();
// Whether standard error is a terminal (on Windows: a console) that a line
// redrawn in place can be shown on.
bool StderrIsTerminal();
// Waits for one key press on the console, without echo and without Enter.
// Returns at once when the process has no console or terminal.
void WaitForKey();

} // namespace plat
