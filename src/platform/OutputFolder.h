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
// Several files may be on their way at once, each written by one thread: Begin decides everything
// about a file's name (folders found or created, what stands in its place) under the folder's
// lock, in the order in which the caller begins the files; the file itself is created by its first
// Write (or its Commit), on the thread that writes it, and only the bookkeeping of its Commit takes
// the lock again. A name that a file still on its way holds is not decided until that file has
// ended (Result::Busy), so that every file is decided as if the ones begun before it had all
// ended: the outcome does not depend on how many are on their way.
//
// Every call passes the fault switch. Nothing lets an allocation failure
// escape: a call that runs out of memory fails (Result::Failed, or false)
// with the reason "memory ran out", its temporary file removed.
#pragma once

#include "platform/FolderListing.h"
#include "platform/Threads.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat {

namespace output {
class Tree;
struct Writing;
} // namespace output

class OutputFolder {
  public:
    enum class Result {
        Ok,
        Exists,    // a file of that name is there, and replacing is not allowed, or this
                   // object wrote it
        Link,      // a component on the way is a link
        NotFolder, // a component on the way is a file, or the name is a folder
        Busy,      // a file on its way holds a name on the path (Begin only)
        Failed,    // the system refused (the reason is given)
    };

    // One file on its way: begun by Begin, then written, named or given up on
    // one thread at a time, which need not be Begin's. It is given up when it
    // is destroyed before it is named; the folder must outlive it.
    class File {
      public:
        File();
        ~File();
        File(File&& other) noexcept;
        File& operator=(File&& other) noexcept;

        // Whether it is begun and not yet named or given up.
        bool Open() const { return State != nullptr; }

      private:
        friend class OutputFolder;
        std::unique_ptr<output::Writing> State;
    };

    OutputFolder();
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Opens the folder, creating it and missing folders above it.
    bool Open(const std::string& path, std::string* why);

    // Creates the folders parts[0..n-2] below the folder and decides the file
    // parts[n-1], whose writing *file then holds (a file it held before is
    // given up first). *why names the component at fault. Busy: a file still
    // on its way holds a name on the path; nothing is decided, and the call
    // is to be made again once that file has ended.
    Result Begin(const std::vector<std::string>& parts, bool replace, File* file, std::string* why);
    bool Write(File& file, const uint8_t* data, uint32_t count, std::string* why);
    // Moves the complete file to its name; the file has ended either way.
    Result Commit(File& file, std::string* why);
    // Removes the file's temporary file, if any; safe at any point.
    void Abort(File& file);

    // Whether the reason that a call gave for its failure is that memory ran
    // out, which a caller tells apart from the folder's refusals.
    static bool OutOfMemory(const std::string& why);
    // Whether an Exists result is for a file that was there before this
    // object, not for one that it wrote.
    static bool ExistedBefore(const std::string& why);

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
// is read, the folders below it that the run has entered, and its files on
// their way.
struct Folder {
    virtual ~Folder() = default;

    Folder* Parent = nullptr;
    std::string Name;  // the actual name in the parent; empty for the output folder
    std::string Shown; // the path below the output folder, kHostSeparator between components
    bool Listed = false;
    FolderListing Entries;
    std::unordered_map<std::string, std::unique_ptr<Folder>> Children; // by actual name
    // The names of its files on their way, in ASCII upper case, each with
    // how many files hold it; and how many files are on their way in it
    // (what the system holds of it is kept for them).
    std::unordered_map<std::string, uint32_t> OnTheWay;
    uint32_t Writers = 0;
};

// The path below the output folder of a name in a folder.
std::string Below(const Folder& folder, const std::string& name);
// A folder as a message names it.
std::string Named(const Folder& folder);

class Tree;

// One file on its way (OutputFolder::File), with what the system's side
// holds of it in a type of its own.
struct Writing {
    virtual ~Writing() = default;

    Tree* Owner = nullptr;
    Folder* Where = nullptr; // its folder
    std::string FinalName;   // the name that the file is given in Where
    std::string Key;         // FinalName in ASCII upper case, as Where's OnTheWay holds it
    bool Replace = false;
    bool Known = false;   // Where's listing held FinalName when the file was begun
    bool Created = false; // the system's file is there
};

class Tree {
  public:
    Tree();
    virtual ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // Opens the output folder (OutputFolder::Open); Ready tells whether it
    // is open.
    bool Open(const std::string& path, std::string* why);
    bool Ready() const { return Opened; }
    // Finds or creates the folders parts[0..n-2] and decides the file for
    // parts[n-1] (OutputFolder::Begin), under the lock.
    Result Start(const std::vector<std::string>& parts, bool replace,
                 std::unique_ptr<Writing>* file, std::string* why);
    bool Write(Writing& file, const uint8_t* data, uint32_t count, std::string* why);
    Result Commit(Writing& file, std::string* why);
    // Gives up the file (OutputFolder::Abort).
    void Abort(Writing& file);

  protected:
    // Held for the folders, their listings and files on their way, and for
    // what the system's side shares between its files.
    LockStorage Lock;
    std::unique_ptr<Folder> Root;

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
    // A file of the system's own kind.
    virtual std::unique_ptr<Writing> NewWriting() = 0;
    // These four run on the file's own thread, without the lock (which they
    // take for what they share with other files). Creates the file.
    virtual Result StartFile(Writing& file, std::string* why) = 0;
    virtual bool WriteFile(Writing& file, const uint8_t* data, uint32_t count,
                           std::string* why) = 0;
    // Gives the complete file its name.
    virtual Result NameFile(Writing& file, std::string* why) = 0;
    // Closes the file, if open, and removes what is left of it that has no
    // name of its own.
    virtual void Discard(Writing& file) = 0;

    // Reaches a folder and lists it once.
    Result Enter(Folder* folder, std::string* why);
    // The folder below folder that a name means, created when it is missing.
    Result Child(Folder* folder, const std::string& part, Folder** out, std::string* why);
    // Ends a file's hold on its folder and its name, after noting it in the
    // listing as one of this run's when it has its name. Under the lock.
    void Release(Writing& file, bool named);

    bool Opened = false;
};

// This system's tree; null when there is no memory for it.
Tree* NewTree();

} // namespace output

} // namespace plat
