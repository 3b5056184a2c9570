// A folder that files are written into, each whole or not at all. A file is written in its final
// folder without its name (on Linux an unnamed file where the file system has them, elsewhere under
// a temporary name) and given its name only when it is complete, so that a failure leaves no
// half-written file; an existing file is kept unless the caller allows replacing
// it, and a file written by this object is never replaced by a later one, whatever the caller
// allows. Folders on the way are created as needed, and a symbolic link (or other reparse point) on
// the way is never followed, also one put in place of a folder while files are written: the write
// is refused instead. A folder or file whose name differs only in ASCII letter case is taken as
// the same one, as Windows does. Each folder is listed once, when a file is first written into
// it, and its listing kept up to date from then on.
//
// Every call passes the fault switch. Nothing lets an allocation failure
// escape: a call that runs out of memory fails (Result::Failed, or false)
// with the reason "memory ran out", its temporary file removed.
#pragma once

#include "platform/FolderListing.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat {

namespace output {
class Tree;
}

class OutputFolder {
  public:
    enum class Result {
        Ok,
        Exists,    // a file of that name is there, and replacing is not allowed, or this
                   // object wrote it
        Link,      // a component on the way is a link
        NotFolder, // a component on the way is a file, or the name is a folder
        Failed,    // the system refused (the reason is given)
    };

    OutputFolder();
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Opens the folder, creating it and missing folders above it.
    bool Open(const std::string& path, std::string* why);

    // Creates the folders parts[0..n-2] below the folder and starts the
    // temporary file for parts[n-1]. *why names the component at fault.
    Result Begin(const std::vector<std::string>& parts, bool replace, std::string* why);
    bool Write(const uint8_t* data, uint32_t count, std::string* why);
    // Moves the complete file to its name.
    Result Commit(std::string* why);
    // Removes the temporary file, if any. Safe at any point between calls.
    void Abort();

    // Whether the reason that a call gave for its failure is that memory ran
    // out, which a caller tells apart from the folder's refusals.
    static bool OutOfMemory(const std::string& why);

  private:
    std::unique_ptr<output::Tree> Host;
};

// ---- The folders that a run has entered ---------------------------------
// The rules by which the output folder finds, creates and refuses names are
// the same on both systems (OutputFolder.cpp); the system's side
// (OutputFolder_posix.cpp, OutputFolder_win32.cpp) derives from these what it
// holds of each folder and how it writes a file. Nothing here is for
// callers.
namespace output {

using Result = OutputFolder::Result;

constexpr const char* kNoMemory = "memory ran out";
constexpr const char* kOursAlready = "another file of this extraction has that name";
constexpr const char* kExists = "a file of that name exists (--force replaces it)";

// How a link on the way is told: "<path> is a symbolic link" on Linux,
// "<path> is a link" on Windows.
extern const char* const kIsLink;

// The system's description of an error: errno's on Linux, GetLastError's on
// Windows. An error that tells of memory running out throws std::bad_alloc,
// so that the call fails with kNoMemory as for any other allocation.
std::string ErrorText(unsigned long error);
// Sets *why to the text and the error's description (none for 0), or to
// kNoMemory when there is no memory for that.
void Tell(std::string* why, const char* text, unsigned long error);

// A folder below the output folder as the run knows it: its listing, once it
// is read, and the folders below it that the run has entered.
struct Folder {
    virtual ~Folder() = default;

    Folder* Parent = nullptr;
    std::string Name;  // the actual name in the parent; empty for the output folder
    std::string Shown; // the path below the output folder, kHostSeparator between components
    bool Listed = false;
    FolderListing Entries;
    std::unordered_map<std::string, std::unique_ptr<Folder>> Children; // by actual name
};

// The path below the output folder of a name in a folder.
std::string Below(const Folder& folder, const std::string& name);
// A folder as a message names it.
std::string Named(const Folder& folder);

class Tree {
  public:
    virtual ~Tree() = default;

    // Opens the output folder (OutputFolder::Open); Ready tells whether it
    // is open.
    bool Open(const std::string& path, std::string* why);
    bool Ready() const { return Opened; }
    // Finds or creates the folders parts[0..n-2] and starts the file for
    // parts[n-1] (OutputFolder::Begin).
    Result Start(const std::vector<std::string>& parts, bool replace, std::string* why);
    virtual bool Write(const uint8_t* data, uint32_t count, std::string* why) = 0;
    virtual Result Commit(std::string* why) = 0;
    // Gives up the file being written, if any (OutputFolder::Abort).
    void Abort();

  protected:
    // Notes the file just given its name in its folder's listing, as one of
    // this run's.
    void Record();

    std::unique_ptr<Folder> Root;
    Folder* Current = nullptr; // the folder of the file being written
    std::string FinalName;     // the name that the file is given in Current
    bool Replace = false;
    bool Known = false; // Current's listing held FinalName when the file was started

  private:
    // The system's side. Opens (creating what is missing) the output folder
    // as Root.
    virtual bool OpenRoot(const std::string& path, std::string* why) = 0;
    // Makes what the system holds of a folder of the run usable again.
    virtual Result Reach(Folder* folder, std::string* why) = 0;
    // Reads a folder's entries as they are now.
    virtual Result ReadListing(Folder* folder, FolderListing* entries, std::string* why) = 0;
    // A folder of the system's own kind for a name in parent; the rules fill
    // in what Folder holds.
    virtual std::unique_ptr<Folder> NewFolder(const Folder& parent, const std::string& name) = 0;
    // Creates a folder that the listing of its parent does not hold;
    // *created is false when one of its name was made since the listing.
    virtual Result CreateFolder(Folder* folder, bool* created, std::string* why) = 0;
    // Opens a folder below its parent and checks that it is a folder
    // itself, never what a link in its place leads to.
    virtual Result HoldFolder(Folder* folder, std::string* why) = 0;
    // Starts the file that is to be FinalName in Current.
    virtual Result StartFile(std::string* why) = 0;
    // Closes the file being written, if any, and removes what is left of
    // it; Current is still its folder.
    virtual void Discard() = 0;

    // Reaches a folder and lists it once.
    Result Enter(Folder* folder, std::string* why);
    // The folder below folder that a name means, created when it is missing.
    Result Child(Folder* folder, const std::string& part, Folder** out, std::string* why);

    bool Opened = false;
};

// This system's tree; null when there is no memory for it.
Tree* NewTree();

} // namespace output

} // namespace plat
