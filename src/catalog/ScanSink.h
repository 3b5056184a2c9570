// What the content scan hands its entries and its problems to. The scan is
// one walk for three callers: the packer, whose sink catalogues every file
// and ends the run at the first problem; the check before packing, whose
// sink catalogues and collects every problem; and the comparison of a
// package with its game folder, whose sink receives each file that the
// packer would take without the scan opening it. The scan knows nothing
// else of whoever runs it.
#pragma once

#include "catalog/CatalogRecords.h"
#include "catalog/RecordArena.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// What kind of problem a collecting scan, or the check around it, met: each
// kind has one status at which the packer ends, and one piece of advice.
enum class ProblemKind {
    Code,                // the code is not two characters
    SealTime,            // SOURCE_DATE_EPOCH is no time the package can hold
    CampaignNameTooLong, // the campaign name passes 30 characters
    VersionTooLong,      // the version passes 11 characters
    Version,             // the version's characters or dots
    FolderLock,          // the game folder cannot be locked for the build
    InTheWay,            // something in the way of a file the build creates
    SpecialFile,         // a file that is no ordinary file, or cannot be opened
    Unreadable,          // a file or folder that cannot be read
    TooLarge,            // a file or the package past the format's reach
    CaseTwins,           // two files packed under one name
    NameRefused,         // a name the code page or Windows cannot hold
    CodePage,            // a code page that cannot be used
    NoPackage,           // the package cannot be created
    NoSettings,          // the settings file is not there
    NameTooLong,         // a packed path of 80 characters or more
    PathTooLong,         // a folder's path past what Windows can search
    FolderLoop,          // a folder that leads back to one that holds it
    HeaderCopyUnopened,  // a sound or sprite that cannot be opened for its copy
    DiskSpace,           // less free space than the build needs at its peak
    ScanEnded,           // the scan ended in a way that no entry explains
};

// How the packer ends at a problem.
enum class PackerEnd {
    Status,      // its lines, then the status
    NullPointer, // its lines, then the "%s NULL pointer %s %d" line of Message
    Fatal,       // 999 through the diagnostic channel with Message; nothing on standard
                 // output (the packer tells the cause on standard error)
};

// One problem that the scan met, with what a check tells of it and what the
// packer prints and ends with.
struct ScanProblem {
    ProblemKind Kind;
    int Status;       // what the packer ends with here
    const char* What; // the problem, as the line before the path
    const char* Path; // the entry or folder as the folder search found it; "" when none
    // The packed name of the entry where it is known, else null.
    const char* Packed = nullptr;
    // The packer's lines before it ends (null entries are left out), and how
    // it ends.
    const char* Lines[3] = {nullptr, nullptr, nullptr};
    PackerEnd End = PackerEnd::Status;
    const char* Message = nullptr;
    // A path too long: its length, and the longest that is taken.
    size_t Length = 0;
    size_t Limit = 0;
};

// A file of a packed type, found by a scan that lists (ScanMode::List).
struct ListedFile {
    const char* FoundPath; // the host path that opens exactly this entry
    size_t NameAt;         // where the entry's own name starts in FoundPath
    // The name that the packer would pack it under: upper case, in the code
    // page's bytes, '\' between folders.
    const char* Packed;
    size_t FolderLength; // bytes of Packed up to and including its last '\'
    // The folder search that found it: one number per folder listed, over
    // every scan into one sink, so that a folder's files are told apart from
    // those of its sub-folders.
    uint32_t Search;
    bool Special; // not a folder or regular file: never opened
};

enum class ScanMode {
    // Catalogues every file (its length, its header copy) and ends at the
    // first problem; every folder is entered as Windows enters it.
    Build,
    // Catalogues as the build does and goes on past each problem, leaving
    // the entry out; a folder that leads back to one that holds it is a
    // problem, not entered, so that the walk ends.
    Check,
    // Hands each file of a packed type to Listed without opening it; its
    // problems and folders as Check.
    List,
};

class ScanSink {
  public:
    virtual ~ScanSink() = default;

    virtual ScanMode Mode() const = 0;

    // The arena in which every record, text and header copy is allocated.
    virtual RecordArena& Records() = 0;
    // Appends a complete record at the tail of the catalog.
    virtual void Append(FileNode* node) { (void)node; }
    // A file that a listing scan found.
    virtual void Listed(const ListedFile& file) { (void)file; }
    // The scan's safe point, once per entry: returns at once unless the run
    // is to end there.
    virtual void CheckInterrupt() {}

    // A problem at which the packer ends. The packer's sink never returns
    // from it; the others note it, and the scan goes on without the entry.
    virtual void Problem(const ScanProblem& problem) = 0;
    // A file whose type is not packed; ignored: a type left out without a
    // note (.QDW, .SCC), otherwise one the console notes as unrecognized.
    // foundPath: the entry on disk; name and attributes as the folder search
    // reports them.
    virtual void PassedOver(const char* foundPath, const char* name, uint32_t attributes,
                            bool ignored) {
        (void)foundPath, (void)name, (void)attributes, (void)ignored;
    }
    // A sprite packed without a header copy (noHeader: no HEDR chunk, else
    // not a sprite that the copy can be taken from).
    virtual void WithoutCopy(const FileNode& node, bool noHeader) { (void)node, (void)noHeader; }

    // Numbers the folder searches of every scan into this sink, for
    // ListedFile::Search.
    uint32_t NumberSearch() { return Searches++; }

    // Ends the run at a failed allocation ("%s NULL pointer %s %d"). A sink
    // that collects throws std::bad_alloc instead.
    [[noreturn]] void FailNullPointer(const char* message, const char* sourceFile, int line) {
        EndAtNullPointer(message, sourceFile, line);
        std::abort(); // a sink's exits never return
    }

  protected:
    virtual void EndAtNullPointer(const char* message, const char* sourceFile, int line) = 0;

  private:
    uint32_t Searches = 0;
};
