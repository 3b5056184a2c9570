/*
 * Holds the streams, temporary files and folder lock of one package build, and ends the process
 * tidily when a step fails. Reads and writes go through checked wrappers that first look for a
 * pending interrupt and turn a short transfer into an error message and an exit status. The
 * failure paths meet in Cleanup, which closes the streams and then removes the files whose Made
 * flag is set. A successful build ends in ReplacePackage, which syncs the temporary package and
 * moves it to its final name. The code counts on the functions that end the process not returning.
 */
#include "builder/BuildIO.h"

#include "console/ConsolePrint.h"
#include "console/DiagChannel.h"
#include "console/ProcessExit.h"
#include "console/ProgressLine.h"
#include "platform/Disk.h"
#include "platform/FileReplace.h"
#include "platform/Files.h"
#include "platform/Interrupt.h"

#include <cerrno>
#include <cstdio>

namespace {

// Clears the caller's pointer, so closing twice does nothing. The result of the close is dropped;
// streams whose bytes matter go through CloseWritten.
void CloseStream(FILE*& stream) {
    if (stream != nullptr) {
        plat::CloseStream(stream);
        stream = nullptr;
    }
}

} // namespace

// Closes streams and gives up the lock but removes no files; that is Cleanup's work.
BuildIO::~BuildIO() {
    CloseStreams();
    plat::ReleaseFolderLock(&Lock);
}

void BuildIO::CloseStreams() {
    CloseStream(StagingFile);
    CloseStream(PackageFile);
    CloseStream(LayoutFile);
    CloseStream(HeaderCopyFile);
}

void BuildIO::LockGameFolder() {
    // A build in another folder earlier in this process holds that folder's
    // lock; a second lock of one folder would refuse its own holder.
    plat::ReleaseFolderLock(&Lock);
    switch (plat::LockCurrentFolder(&Lock)) {
    case plat::FolderLockResult::Held:
        return;
    case plat::FolderLockResult::Busy:
        ConsolePrint(1, OLVEX_HERE, "Another Olvex_campaign is building in this folder.");
        // There is no break after this call: if it returned, control would run into the Failed
        // case.
        EndProcess(kStatusFolderBusy);
    case plat::FolderLockResult::Failed:
        break;
    }
    ConsolePrint(1, OLVEX_HERE, "%s NULL pointer %s %d", "ERROR - build lock", OLVEX_HERE);
    EndProcess(kStatusNullPointer);
}

void BuildIO::RemoveMade(File file) {
    // The flag keeps a failing run from deleting a file that it did not make itself.
    if (!Made[file]) {
        return;
    }
    // Indexed by File, so the names must stand in the order of its enumerators.
    const char* const names[kFileCount] = {kStagingFileName, kLayoutFileName, kHeaderCopyFileName,
                                           kPackageTempFileName};
    plat::RemoveOwnFile(names[file]);
    Made[file] = false;
}

// Deletes by name without looking at Made, since the files come from an earlier run. The folder
// lock must be held by then, or this could delete the files of a build still running here.
void BuildIO::RemoveLeftovers() {
    for (const char* name :
         {kStagingFileName, kLayoutFileName, kHeaderCopyFileName, kPackageTempFileName}) {
        plat::RemoveFile(name);
    }
}

void BuildIO::Cleanup() {
    // Streams are closed first because some systems refuse to remove a file that is still open.
    // Afterwards the pointers are null and the flags false, so a second call does nothing.
    CloseStreams();
    RemoveMade(kStaging);
    RemoveMade(kLayout);
    RemoveMade(kHeaderCopy);
    RemoveMade(kPackage);
}

void BuildIO::CheckInterrupt() {
    int request = plat::PendingInterrupt();
    if (request != 0) {
        // The process ends without a line of its own: the shell's prompt
        // must not land beside a progress line.
        ClearStderrProgress();
        Cleanup();
        plat::EndByInterrupt(request);
    }
}

void BuildIO::Fail(int status) {
    // A pending interrupt wins over the given status: the process then ends as interrupted.
    CheckInterrupt();
    Cleanup();
    EndProcess(status);
}

void BuildIO::ReplacePackage() {
    CheckInterrupt();
    // The bytes reach the disk before the name moves, so that a crash never
    // leaves the name on a package whose bytes were lost.
    if (!plat::SyncFile(kPackageTempFileName)) {
        if (errno == ENOMEM) {
            FailNullPointer("ERROR - out of memory.", OLVEX_HERE);
        }
        FailWrite(PackagePath);
    }
    // The sync can take long, so an interrupt that came meanwhile is honoured here, while the old
    // package is still in place. After the move there is no further check.
    CheckInterrupt();
    switch (plat::MoveIntoPlace(kPackageTempFileName, PackagePath)) {
    case plat::ReplaceResult::Replaced:
        // The package is complete: it stays, whatever ends the run now.
        Made[kPackage] = false;
        return;
    case plat::ReplaceResult::InTheWay:
        ConsolePrint(1, OLVEX_HERE, "Couldn't open output file %s", PackagePath);
        Fail(kStatusNoOutput);
    case plat::ReplaceResult::Held:
        ConsolePrint(1, OLVEX_HERE, "Couldn't open output file %s", PackagePath);
        ConsolePrint(1, OLVEX_HERE,
                     "Another program, such as the launcher, has %s open; close it there, then "
                     "build again.",
                     PackagePath);
        Fail(kStatusNoOutput);
    case plat::ReplaceResult::Failed:
        break;
    }
    // Only the Failed result gets here, and errno must still be the one left by the move, so no
    // other call may come between.
    if (errno == ENOMEM) {
        FailNullPointer("ERROR - out of memory.", OLVEX_HERE);
    }
    FailWrite(PackagePath);
}

void BuildIO::FailFatal(const char* line, const char* record) {
    CheckInterrupt();
    Cleanup();
    // Both texts are passed as arguments to "%s", so a percent sign in them is printed as it
    // stands.
    ConsoleError("%s", line);
    DiagFatal(OLVEX_HERE, "%s", record);
}

void BuildIO::FailNullPointer(const char* message, const char* sourceFile, int line) {
    // The message names the caller's file and line, which come in as parameters; OLVEX_HERE marks
    // this place instead.
    ConsolePrint(1, OLVEX_HERE, "%s NULL pointer %s %d", message, sourceFile, line);
    Fail(kStatusNullPointer);
}

void BuildIO::FailBadResult(const char* message, const char* sourceFile, int line) {
    ConsolePrint(1, OLVEX_HERE, "%s BAD result %s %d", message, sourceFile, line);
    Fail(kStatusBadResult);
}

void FormatFreeSpaceLine(const FreeSpaceAnswers& answers, char* line, size_t size) {
    if (answers.ExtendedFound && answers.ExtendedOk) {
        // The number is printed as 32 bits: 4294967295 is the last value that fits, and 4294967296
        // would print as 0, so from there on the fixed text is used.
        if (answers.ExtendedFreeBytes >= (uint64_t{1} << 32)) {
            std::snprintf(line, size, "Current drive has more than 4 gigabytes available.");
        } else {
            std::snprintf(line, size, "Current drive has %u bytes available.",
                          static_cast<unsigned>(answers.ExtendedFreeBytes));
        }
    } else if (answers.BasicOk) {
        // For example, 8 sectors of 512 bytes and 1000 free clusters give 4096000 bytes.
        uint32_t bytes = answers.SectorsPerCluster * answers.BytesPerSector * answers.FreeClusters;
        std::snprintf(line, size, "Current drive has %u bytes available",
                      static_cast<unsigned>(bytes));
    } else {
        std::snprintf(line, size, "Unable to determine free disk space.");
    }
}

void BuildIO::ReportWriteFailure(const char* firstLine) {
    CheckInterrupt();
    char folder[261] = {};
    bool haveFolder = plat::CurrentFolder(folder, sizeof folder);
    // The temporary files go before the free space is asked for, so the figure printed already
    // includes the room they took.
    Cleanup();
    FreeSpaceAnswers answers{};
    if (haveFolder) {
        answers.ExtendedOk =
            plat::FreeSpaceExtended(folder, &answers.ExtendedFound, &answers.ExtendedFreeBytes);
    }
    // The basic query is the fallback. As answers starts zeroed, it is also used when the current
    // folder could not be found.
    if (!answers.ExtendedFound || !answers.ExtendedOk) {
        answers.BasicOk = plat::FreeSpaceBasic(&answers.SectorsPerCluster, &answers.BytesPerSector,
                                               &answers.FreeClusters);
    }
    char line[128];
    FormatFreeSpaceLine(answers, line, sizeof line);
    ConsolePrint(1, OLVEX_HERE, "%s", firstLine);
    ConsolePrint(1, OLVEX_HERE, "%s", line);
    // The old package is not counted as free: it stays until the new one
    // replaces it.
    if (DiskNeeded > 0) {
        ConsolePrint(1, OLVEX_HERE, "The build needs %llu bytes free on the current drive.",
                     static_cast<unsigned long long>(DiskNeeded));
    }
    EndProcess(kStatusWriteFailure);
}

void BuildIO::FailWrite(const char* name) {
    char line[300];
    std::snprintf(line, sizeof line, "Error writing to %s, check disc space.", name);
    ReportWriteFailure(line);
}

void BuildIO::ReadExact(FILE* stream, void* buffer, size_t count, const char* name) {
    CheckInterrupt();
    // A short read, which includes the end of the file, is an error. A count of 0 does not touch
    // the stream.
    if (count > 0 && plat::ReadStream(stream, buffer, count) != count) {
        ConsolePrint(1, OLVEX_HERE, "Error reading %s.", name);
        Fail(kStatusReadError);
    }
}

void BuildIO::WriteExact(FILE* stream, const void* buffer, size_t count, const char* name) {
    CheckInterrupt();
    if (count > 0 && plat::WriteStream(stream, buffer, count) != count) {
        FailWrite(name);
    }
}

void BuildIO::WriteFill(FILE* stream, size_t count, const char* name) {
    static const uint8_t kFill[2048] = {};
    while (count > 0) {
        // Writes zeros in pieces of at most 2048 bytes: a count of 5000 goes out as 2048, 2048 and
        // 904. Each piece passes through WriteExact, so a long fill can still be interrupted.
        size_t now = count < sizeof kFill ? count : sizeof kFill;
        WriteExact(stream, kFill, now, name);
        count -= now;
    }
}

uint64_t BuildIO::PositionOf(FILE* stream, const char* name) {
    int64_t position = plat::TellStream(stream);
    // A negative position means failure and must be caught before the cast, which would turn it
    // into a huge offset.
    if (position < 0) {
        FailWrite(name);
    }
    return static_cast<uint64_t>(position);
}

void BuildIO::CloseWritten(FILE*& stream, const char* name) {
    CheckInterrupt();
    FILE* closing = stream;
    // Cleared before the close: if that fails, FailWrite leads to Cleanup, which would otherwise
    // close the same stream again.
    stream = nullptr;
    // Buffered bytes may reach the file only now, so a full disk can show up first at the close.
    if (plat::CloseStream(closing) != 0) {
        FailWrite(name);
    }
}
