/*
 * Makes small file systems for tests by running mkfs.xfs, mount and umount as root. The two
 * mounting constructors stop at the first failed step with Reason set and Mounted false, so
 * callers check Ready before they use Path. Their destructors undo only what was done, going by
 * Mounted and Folder. TempRootAt redirects TMPDIR for its life, which can put temporary folders on
 * such a mount, and SharedBytesOf asks the kernel how much of a file shares its blocks.
 */
#include "support/ScratchMount.h"

#include "support/ProcessRun.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <random>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// mkfs.xfs lives in sbin, which a test's PATH may lack.
std::string FindMkfs() {
    for (const char* candidate : {"/usr/sbin/mkfs.xfs", "/sbin/mkfs.xfs", "/usr/bin/mkfs.xfs"}) {
        if (::access(candidate, X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

// Runs in "/", so that the command's own current folder does not keep a mount point busy. A
// program that is not found ends with 127 and so counts as a failure.
bool Runs(const std::vector<std::string>& argv) {
    return RunProgram(argv, "/").Status == 0;
}

// A new folder of its own under the system's temporary folder; empty when
// none could be made.
fs::path NewFolder(const std::string& prefix) {
    std::random_device seed;
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / (prefix + std::to_string(seed()));
        // Gives false when the name is taken, so an existing folder is not reused and the next
        // number is tried.
        if (fs::create_directory(candidate, ec)) {
            return candidate;
        }
    }
    return {};
}

void Unmount(const fs::path& mountPoint) {
    if (!Runs({"umount", mountPoint.string()})) {
        // A plain umount fails while something still uses the mount. With -l it is detached from
        // the tree at once and released when the last user is gone.
        Runs({"umount", "-l", mountPoint.string()});
    }
}

} // namespace

ScratchMount::ScratchMount() {
    if (::geteuid() != 0) {
        Reason = "needs root to attach a loop device and mount a file system";
        return;
    }
    const std::string mkfs = FindMkfs();
    if (mkfs.empty()) {
        Reason = "mkfs.xfs is missing (Debian: xfsprogs)";
        return;
    }
    std::error_code ec;
    Folder = NewFolder("olvex-xfs-");
    if (Folder.empty()) {
        Reason = "cannot create a folder for the image";
        return;
    }
    const fs::path image = Folder / "xfs.img";
    MountPoint = Folder / "mnt";
    // The temporary stream creates an empty image and closes it at once, which gives resize_file a
    // file to extend.
    if (!fs::create_directory(MountPoint, ec) || !std::ofstream(image, std::ios::binary)) {
        Reason = "cannot create the image file";
        return;
    }
    // A little above the smallest size that mkfs.xfs accepts; sparse.
    fs::resize_file(image, uintmax_t{320} << 20, ec);
    // 320 << 20 is 335,544,320 bytes. A failed resize is tested first, so mkfs.xfs does not run on
    // an empty image. reflink=1 turns on the block sharing.
    if (ec || !Runs({mkfs, "-q", "-f", "-m", "reflink=1", image.string()})) {
        Reason = "mkfs.xfs failed on the image";
        return;
    }
    if (!Runs({"mount", "-t", "xfs", "-o", "loop", image.string(), MountPoint.string()})) {
        Reason = "the image could not be mounted (no loop device, or no XFS in the kernel)";
        return;
    }
    // Set last, so the destructor does not unmount what was never mounted.
    Mounted = true;
}

ScratchMount::~ScratchMount() {
    // Unmounting comes first, or remove_all would walk into the mounted files. A constructor that
    // gave up still returned normally, so this also runs then and removes the folder.
    if (Mounted) {
        Unmount(MountPoint);
    }
    if (!Folder.empty()) {
        std::error_code ec;
        fs::remove_all(Folder, ec);
    }
}

SmallTmpfs::SmallTmpfs(uint64_t bytes) {
    if (::geteuid() != 0) {
        Reason = "needs root to mount a file system";
        return;
    }
    Folder = NewFolder("olvex-tmpfs-");
    std::error_code ec;
    if (Folder.empty() || !fs::create_directory(Folder / "mnt", ec)) {
        Reason = "cannot create a folder for the mount point";
        return;
    }
    MountPoint = Folder / "mnt";
    const std::string size = "size=" + std::to_string(bytes);
    if (!Runs({"mount", "-t", "tmpfs", "-o", size, "tmpfs", MountPoint.string()})) {
        Reason = "a tmpfs could not be mounted";
        return;
    }
    Mounted = true;
}

SmallTmpfs::~SmallTmpfs() {
    if (Mounted) {
        Unmount(MountPoint);
    }
    if (!Folder.empty()) {
        std::error_code ec;
        // Only the empty mount point is left once the file system is gone;
        // remove, not remove_all, so that a mount that stayed is not emptied.
        fs::remove(MountPoint, ec);
        // remove takes only an empty folder, so this one stays if the mount point could not be
        // removed.
        fs::remove(Folder, ec);
    }
}

uint64_t SmallTmpfs::UsedBytes() const {
    struct statvfs info {};
    if (::statvfs(MountPoint.c_str(), &info) != 0) {
        return 0;
    }
    // Block counts are in units of f_frsize: 256 blocks with 250 free at 4096 bytes give 6 * 4096
    // = 24,576. A failed query gives 0, like an empty file system.
    return static_cast<uint64_t>(info.f_blocks - info.f_bfree) * info.f_frsize;
}

uint64_t SmallTmpfs::FreeBytes() const {
    struct statvfs info {};
    if (::statvfs(MountPoint.c_str(), &info) != 0) {
        return 0;
    }
    // f_bavail, unlike f_bfree, leaves out blocks reserved for root.
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

TempRootAt::TempRootAt(const fs::path& root) {
    const char* previous = std::getenv("TMPDIR");
    HadValue = previous != nullptr;
    // Copied before setenv, which may invalidate the pointer from getenv. HadValue tells a TMPDIR
    // that was set but empty from one that was not set.
    Previous = HadValue ? previous : "";
    ::setenv("TMPDIR", root.c_str(), 1);
}

TempRootAt::~TempRootAt() {
    if (HadValue) {
        ::setenv("TMPDIR", Previous.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

uint64_t SharedBytesOf(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) {
        return 0;
    }
    constexpr unsigned kExtents = 512;
    // The extents follow the header directly in memory, so one buffer holds both, with room for
    // 512 extents per call.
    std::vector<char> storage(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    uint64_t shared = 0;
    uint64_t start = 0;
    for (bool more = true; more;) {
        auto* map = reinterpret_cast<fiemap*>(storage.data());
        *map = fiemap{};
        // The header is filled in anew each round, since the ioctl writes its results into it. The
        // sync flag flushes the file first, so that data not yet written has its blocks.
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kExtents;
        // A file without extents, or a file system without this call, ends here with what was
        // summed so far.
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) {
            break;
        }
        for (unsigned n = 0; n < map->fm_mapped_extents; ++n) {
            const fiemap_extent& extent = map->fm_extents[n];
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED) {
                shared += extent.fe_length;
            }
            // The next round starts where the last extent ended; 1000 extents take two rounds, 512
            // and then 488.
            start = extent.fe_logical + extent.fe_length;
            more = (extent.fe_flags & FIEMAP_EXTENT_LAST) == 0;
        }
    }
    ::close(fd);
    return shared;
}

} // namespace testsupport
