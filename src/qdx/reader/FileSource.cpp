#include "qdx/reader/FileSource.h"

#include "platform/BlockCopy.h"
#include "platform/Files.h"

#include <cerrno>
#include <cstring>

namespace qdx {

FileSource::~FileSource() {
    if (Fd >= 0) {
        plat::CloseDescriptor(Fd);
    }
}

bool FileSource::Open(const char* path, std::string* why) {
    bool special = false;
    Fd = plat::OpenRegularDescriptor(path, &special);
    if (Fd < 0) {
        *why = special ? "it is not a regular file" : std::strerror(errno);
        return false;
    }
    int64_t length = plat::DescriptorLength(Fd);
    if (length < 0) {
        *why = std::strerror(errno);
        return false;
    }
    Length = static_cast<uint64_t>(length);
    return true;
}

bool FileSource::ReadAt(uint64_t offset, void* out, uint32_t count) {
    if (Fd < 0 || offset > Length || count > Length - offset) {
        return false;
    }
    // One positioned read: no seek, and nothing to remember of where the
    // descriptor stands. Fewer bytes than asked for is a file that shrank
    // under the reader.
    return count == 0 || plat::ReadAt(Fd, out, count, offset) == static_cast<int64_t>(count);
}

} // namespace qdx
