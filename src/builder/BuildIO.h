// The files that a build creates, the byte moving between them, and the
// builder's failure exits, which remove those files before the process ends.
#pragma once

#include "catalog/BuildFiles.h"
#include "console/PackerStatus.h"
#include "platform/FolderLock.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The four streams of a build and the package's name. The new package is
// written as kPackageTempFileName and takes the package's name only when it
// is complete (ReplacePackage), so that the package already there stays whole
// until then. Every failure form closes whatever is open, deletes the
// temporary files and the unfinished new package, and ends the process; none
// of them returns.
struct BuildIO {
    BuildIO() = default;
    ~BuildIO(); // closes the open streams; deletes nothing
    BuildIO(const BuildIO&) = delete;
    BuildIO& operator=(const BuildIO&) = delete;

    // Held from before the first file is created until the process ends, so
    // that no other build works in the game folder meanwhile.
    plat::FolderLock Lock;
    // "<name>.QDX", empty until the build names the package. Every line that
    // names the package names it by this, also while it is written under its
    // temporary name.
    char PackagePath[260] = {};
    FILE* StagingFile = nullptr;
    FILE* PackageFile = nullptr;
    FILE* LayoutFile = nullptr;
    FILE* HeaderCopyFile = nullptr;

    // The disk space that the build needs at its peak, once the catalog is
    // planned (catalog/LayoutPlan.h); 0 until then.
    uint64_t DiskNeeded = 0;

    // The files of a build, and which of them this run has created: only
    // those are removed, so that what was there before the run (a link, a
    // folder, a read-only file in the way, another build's file) stays.
    // kPackage is the new package under its temporary name.
    enum File { kStaging, kLayout, kHeaderCopy, kPackage, kFileCount };
    bool Made[kFileCount] = {};
    // Notes that this run has created the file.
    void NoteMade(File file) { Made[file] = true; }
    // Removes the file if this run created it.
    void RemoveMade(File file);

    // Takes the game folder's build lock. A folder that another build holds
    // ends the process with kStatusFolderBusy, and one whose lock cannot be
    // taken with kStatusNullPointer; neither removes anything, since the
    // files there may be the other build's.
    void LockGameFolder();

    // Removes the build's files that an earlier run left in the game folder
    // when it was killed, which only a build holding the lock may do: each
    // one that is an ordinary file (never a folder, a link or a read-only
    // file, which stay in the way). Nothing that fails here ends the build.
    void RemoveLeftovers();

    // Closes the four streams and deletes the temporary files and the new
    // package that this run created; the package of PackagePath is never
    // touched.
    void Cleanup();

    // Gives the complete, closed new package the name PackagePath, in place
    // of the package there (platform/FileReplace.h). Something in the way
    // ends the process with kStatusNoOutput, as does an old package that
    // another program holds open, with a line that says so; a move that
    // fails otherwise is a failed write of the package. In every case the
    // old package stays.
    void ReplacePackage();

    // The build's safe point. When an interrupt has been noted (Ctrl+C, a
    // closed terminal, a kill request: platform/Interrupt.h), runs Cleanup
    // and ends the process as the interrupt would have; otherwise returns at
    // once. The byte-moving helpers below call it before each block, so that
    // a long copy stops within one block, and so does every failure form, so
    // that a call that the interrupt cut short ends as the interrupt too.
    void CheckInterrupt();

    // Runs Cleanup and ends the process with status.
    [[noreturn]] void Fail(int status);
    // "%s NULL pointer %s %d": a failed open or allocation; status 20.
    [[noreturn]] void FailNullPointer(const char* message, const char* sourceFile, int line);
    // "%s BAD result %s %d": a failed table or buffer allocation; status 22.
    [[noreturn]] void FailBadResult(const char* message, const char* sourceFile, int line);
    // A check below the build has failed (a path too long, a file that
    // cannot be opened for its header copy): runs Cleanup, writes line to
    // standard error and ends the process with status 999 through the
    // diagnostic channel, which records record.
    [[noreturn]] void FailFatal(const char* line, const char* record);
    // Reports a write failure with the free disk space measured after
    // Cleanup and, once it is known, the space that the build needs; ends
    // with 873.
    [[noreturn]] void ReportWriteFailure(const char* firstLine);
    // ReportWriteFailure with "Error writing to %s, check disc space.".
    [[noreturn]] void FailWrite(const char* name);

    // Byte moving with the failure rules: a short read ends with "Error
    // reading %s." (21), a short write through FailWrite. Each is a safe
    // point (CheckInterrupt), and so is CloseWritten.
    void ReadExact(FILE* stream, void* buffer, size_t count, const char* name);
    void WriteExact(FILE* stream, const void* buffer, size_t count, const char* name);
    // Writes count FillByte bytes. A run below 2048 bytes, which every fill
    // run of a package is, goes out in one write call.
    void WriteFill(FILE* stream, size_t count, const char* name);
    // The position of a stream being written; one that cannot be read counts
    // as a failed write of that file.
    uint64_t PositionOf(FILE* stream, const char* name);
    // Closes a written stream and sets it to none; a failed flush counts as a
    // failed write.
    void CloseWritten(FILE*& stream, const char* name);

  private:
    void CloseStreams();
};

// The free-space line of a write-failure report, from the answers of the two
// queries. Kept apart from the queries so that every form can be tested.
struct FreeSpaceAnswers {
    bool ExtendedFound;
    bool ExtendedOk;
    uint64_t ExtendedFreeBytes;
    bool BasicOk;
    uint32_t SectorsPerCluster;
    uint32_t BytesPerSector;
    uint32_t FreeClusters;
};
void FormatFreeSpaceLine(const FreeSpaceAnswers& answers, char* line, size_t size);
