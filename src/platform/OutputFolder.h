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

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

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

  private:
    Result Start(const std::vector<std::string>& parts, bool replace, std::string* why);
#if !defined(_WIN32)
    Result StartNamed(std::string* why);
    Result CommitUnnamed(std::string* why);
    Result MoveToNamed(std::string* why);
    // Ends a file whose name could not be given, errno's error telling why.
    Result NamingFailed(int error, std::string* why);
#endif

    struct State;
    std::unique_ptr<State> Host;
};

} // namespace plat
