#include "qdx/reader/FileSource.h"

#include "platform/Platform.h"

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
    if (!PositionKnown || Position != offset) {
        if (plat::SeekDescriptor(Fd, static_cast<int64_t>(offset)) !=
            static_cast<int64_t>(offset)) {
            PositionKnown = false;
            return false;
        }
        Position = offset;
        PositionKnown = true;
    }
    auto* bytes = static_cast<uint8_t*>(out);
    uint32_t done = 0;
    while (done < count) {
        uint32_t want = count - done;
        if (want > 0x40000000u) {
            want = 0x40000000u;
        }
        int32_t got = plat::ReadDescriptor(Fd, bytes + done, static_cast<int32_t>(want));
        if (got <= 0) {
            // A file that shrank under the reader, or a read error.
            PositionKnown = false;
            return false;
        }
        done += static_cast<uint32_t>(got);
        Position += static_cast<uint32_t>(got);
    }
    return true;
}

} // namespace qdx
