#include "qdx/reader/PackedFileBytes.h"

#include "qdx/reader/PackedFile.h"

namespace qdx {

bool PackedFileBytes::Open(const FileEntry& entry, uint64_t firstChunk, std::string* why) {
    // The same checks as the sequential reader's, so that every packet lies
    // inside the file and their lengths add up to the file's.
    PackedFile file(Pkg);
    if (!file.Open(entry, firstChunk, why)) {
        return false;
    }
    Len = entry.Len;
    FirstChunk = entry.ChkIdx;
    EndChunk = entry.ChkIdx + entry.ChkCnt;
    return true;
}

bool PackedFileBytes::ReadAt(uint64_t offset, void* out, uint32_t count) {
    if (offset > Len || count > Len - offset) {
        return false;
    }
    auto* to = static_cast<uint8_t*>(out);
    uint64_t start = 0; // the file offset of the packet's first byte
    for (uint32_t j = FirstChunk; j < EndChunk && count > 0; ++j) {
        PacketEntry packet;
        if (!Pkg.ReadPacket(j, &packet)) {
            return false;
        }
        const uint64_t length = packet.PosEnd - packet.PosStart;
        if (offset < start + length) {
            const uint64_t within = offset - start;
            const uint32_t n =
                static_cast<uint32_t>(length - within < count ? length - within : count);
            if (!Pkg.ReadData(packet.PosStart + within, to, n)) {
                return false;
            }
            to += n;
            offset += n;
            count -= n;
        }
        start += length;
    }
    return count == 0;
}

} // namespace qdx
