// File systems mounted for the life of a test: a small XFS that shares
// blocks between files, and a small tmpfs that fills up. Both need root;
// where something is missing the object says why, and the tests that need it
// skip, or fail where the environment requires them to run (RootTests.h).
// POSIX only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace testsupport {

// A small XFS file system that shares blocks between files (reflink), made in
// a sparse image file and loop-mounted for the life of the object, so that
// the copies that share blocks can be tested where they really share. Needs
// root, mkfs.xfs and loop devices.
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

// A tmpfs of a fixed size (rounded up to whole pages), mounted for the life of
// the object: a disk that is full after a known number of bytes. Needs root.
class SmallTmpfs {
  public:
    explicit SmallTmpfs(uint64_t bytes);
    ~SmallTmpfs(); // unmounts and removes the mount point
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool Ready() const { return Mounted; }
    const std::string& WhyNot() const { return Reason; }
    const std::filesystem::path& Path() const { return MountPoint; }
    // The bytes in use and the bytes free to an ordinary writer, as the file
    // system reports them.
    uint64_t UsedBytes() const;
    uint64_t FreeBytes() const;

  private:
    std::filesystem::path Folder;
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
