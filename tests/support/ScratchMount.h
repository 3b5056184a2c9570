// A small XFS file system that shares blocks between files (reflink), made in
// a sparse image file and loop-mounted for the life of the object, so that
// the copies that share blocks can be tested where they really share. Needs
// root, mkfs.xfs and loop devices; where any is missing the object says why
// and the tests that need it skip. POSIX only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace testsupport {

class ScratchMount {
  public:
    ScratchMount();
    ~ScratchMount(); // unmounts and removes the image
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool Ready() const { return Mounted; }
    // Why the file system could not be made; empty when it is ready.
    const std::string& WhyNot() const { return Reason; }
    // The mounted file system's root.
    const std::filesystem::path& Path() const { return MountPoint; }

  private:
    std::filesystem::path Folder; // holds the image and the mount point
    std::filesystem::path MountPoint;
    bool Mounted = false;
    std::string Reason;
};

// While the object lives, new temporary folders (TempFolder) are made under
// root instead of the system's temporary folder.
class TempRootAt {
  public:
    explicit TempRootAt(const std::filesystem::path& root);
    ~TempRootAt();
    TempRootAt(const TempRootAt&) = delete;
    TempRootAt& operator=(const TempRootAt&) = delete;

  private:
    bool HadValue;
    std::string Previous;
};

// The bytes of a file that the file system reports as shared with another
// file; 0 where it reports nothing.
uint64_t SharedBytesOf(const std::filesystem::path& file);

} // namespace testsupport
