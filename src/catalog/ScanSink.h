// What the content scan hands its records and its failures to: the records'
// arena, the catalog that each record joins, and the failure exits. The scan
// knows nothing else of whoever runs it.
#pragma once

#include "catalog/CatalogRecords.h"
#include "catalog/RecordArena.h"

#include <cstdlib>

// What kind of problem a collecting scan, or the check around it, met: each
// kind has one status at which the packer ends, and one piece of advice.
enum class ProblemKind {
    Code,                // the code is not two characters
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
    HeaderCopyUnopened,  // a sound or sprite that cannot be opened for its copy
    DiskSpace,           // less free space than the build needs at its peak
    ScanEnded,           // the scan ended in a way that no entry explains
};

class ScanSink {
  public:
    virtual ~ScanSink() = default;

    // The arena in which every record, text and header copy is allocated.
    virtual RecordArena& Records() = 0;
    // Appends a complete record at the tail of the catalog.
    virtual void Append(FileNode* node) = 0;
    // The scan's safe point, once per entry: returns at once unless the run
    // is to end there.
    virtual void CheckInterrupt() = 0;

    // A sink that collects: the scan notes each problem through Problem and
    // goes on without the entry, where the packer's own scan prints its lines
    // and ends the run; files passed over by their type are noted through
    // PassedOver instead of the console's note. Only a check of a campaign
    // before it is packed collects.
    virtual bool Collects() const { return false; }
    // kind and status: what the problem is and what the packer ends with at
    // the entry; path: the entry as the folder search found it (empty when
    // the problem is no entry's); what: the problem, as the line before the
    // path.
    virtual void Problem(ProblemKind kind, int status, const char* path, const char* what) {
        (void)kind, (void)status, (void)path, (void)what;
    }
    // A file whose type is not packed; ignored: a type left out without a
    // note (.QDW, .SCC), otherwise one the console notes as unrecognized.
    virtual void PassedOver(const char* path, bool ignored) { (void)path, (void)ignored; }
    // A sprite packed without a header copy, where the packer's own scan
    // prints "Sprite ... missing HEDR chunk." (noHeader) or "Sprite ...
    // invalid." and goes on.
    virtual void WithoutCopy(const char* path, bool noHeader) { (void)path, (void)noHeader; }

    // Ends the run with status.
    [[noreturn]] void Fail(int status) {
        EndRun(status);
        std::abort(); // a sink's exits never return
    }
    // Ends the run at a failed open or allocation ("%s NULL pointer %s %d").
    [[noreturn]] void FailNullPointer(const char* message, const char* sourceFile, int line) {
        EndAtNullPointer(message, sourceFile, line);
        std::abort();
    }

  protected:
    // The two exits; neither returns.
    virtual void EndRun(int status) = 0;
    virtual void EndAtNullPointer(const char* message, const char* sourceFile, int line) = 0;
};
