// A temporary folder for tests and benchmarks, removed with everything in it
// when the object goes. By default it is also the current folder for the
// object's life, for code that works in the current folder; the end-to-end
// tests keep theirs aside and run the tool in it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class TempFolder {
  public:
    enum class Current {
        Enter, // the folder is the current folder until the object goes
        Keep,  // the current folder does not change
    };

    explicit TempFolder(Current current = Current::Enter);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return Root; }

    // Paths are relative to the folder, with '/' between folders. Writing
    // creates the folders on the way.
    void Write(const std::string& relative, const std::string& bytes) const;
    // A file of the given length of zero bytes, sparse where the file system
    // allows, so that large lengths cost no disk.
    void WriteSized(const std::string& relative, uintmax_t size) const;
    void MakeFolder(const std::string& relative) const;
    std::string Read(const std::string& relative) const;
    // True for anything of that name, a dangling link included.
    bool Exists(const std::string& relative) const;
    // The names of everything in a folder (the top one by default), sorted.
    std::vector<std::string> Entries(const std::string& relative = "") const;
    // Everything below a folder (the top one by default), at every depth, as
    // paths relative to it with '/' between folders, sorted; links are
    // listed, not followed.
    std::vector<std::string> Tree(const std::string& relative = "") const;

  private:
    std::filesystem::path Root;
    std::filesystem::path Previous; // empty unless the folder was entered
};

// Every byte of an open stream, which it then closes; "<none>" for a null
// stream, so that a file that did not open reads as that.
std::string ReadAndClose(FILE* stream);

// Reads a file of the committed test data (tests/data).
std::string ReadTestData(const std::string& relative);

} // namespace testsupport
