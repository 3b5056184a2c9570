#include "qdx/reader/FileSource.h"

#include "platform/Platform.h"

namespace qdx {

FileSource::~FileSource() {
    if (Fd >= 0) {
        plat::CloseDescriptor(Fd);
    }
}

bool FileSource::Open(const char* path) {
    Fd = plat::OpenDescriptor(path, plat::Access::Read, false);
    if (Fd < 0) {
        return false;
    }
    int64_t length = plat::DescriptorLength(Fd);
    if (length < 0) {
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
