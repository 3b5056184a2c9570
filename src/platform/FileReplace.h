// Putting a complete new file in the place of an old one in one step: the
// old file stays whole until the new one takes its name, and a failure at any
// point leaves it as it was. The new file is first made to reach the disk, so
// that the name never leads to a file whose bytes are still on their way.
//
// The old file's name is refused as Windows refuses to write a file: a
// folder, a link (on Windows any reparse point) or a read-only file there is
// in the way and stays, although a rename on Linux would replace it. On Linux
// the old name is matched ignoring letter case, as every file of the tool's
// own is (Files.h), so that the new file takes the old one's spelling.
//
// Every system call passes the fault switch. Memory that runs out fails the
// call with errno ENOMEM.
#pragma once

namespace plat {

enum class ReplaceResult {
    Replaced, // the new file has the old one's name; the old one is gone
    InTheWay, // a folder, a link or a read-only file has the name, and stays
    Held,     // another program holds the old file open and keeps it from being
              // replaced (Windows); it stays
    Failed,   // the system refused (errno set); the old file stays
};

// Makes the bytes of a closed file of the tool's own reach the disk. False,
// with errno set, when they could not be made to.
bool SyncFile(const char* path);

// Gives the file fresh the name target in the same folder, in place of the
// file that has it; fresh is a closed file of the tool's own.
ReplaceResult MoveIntoPlace(const char* fresh, const char* target);

namespace replace {

// The system's side of MoveIntoPlace, after the rules have let it through: the
// move itself, and what a refusal means.
ReplaceResult MoveOver(const char* fresh, const char* target);

} // namespace replace

} // namespace plat
