// A temporary folder that becomes the current folder for the life of the
// object, for tests of code that works in the current folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace testsupport {

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return Root; }

    // Writes a file relative to the folder ('/' between folders), creating
    // the folders on the way.
    void Write(const std::string& relative, const std::string& bytes) const;
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

  private:
    std::filesystem::path Root;
    std::filesystem::path Previous;
};

// Reads a file of the committed test data (tests/data).
std::string ReadTestData(const std::string& relative);

} // namespace testsupport
