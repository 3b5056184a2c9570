/*
 * Checks that a packed file's table entries agree with each other, then reads its bytes from the
 * package. PackedFile hands them out in sequence, keeping its place in the current packet, while
 * PackedFileBytes serves any offset and keeps no position. Both need a successful Open first,
 * because the reading code relies on chunk j having packet j and on the packet lengths adding up
 * to the file's length. Packet positions are not stored by either class but read from the table
 * again as they are needed.
 */
#include "qdx/reader/PackedFile.h"

#include "qdx/common/TextFormat.h"

#include <algorithm>

namespace qdx {

bool PackedFile::Open(const FileEntry& entry, uint64_t firstChunk, std::string* why,
                      std::vector<PackedStretch>* stretches) {
    const Header& h = Pkg.Head();
    if (entry.ChkIdx != firstChunk) {
        *why = Format("its chunks start at %u, not right after the previous file's (%llu)",
                      entry.ChkIdx, static_cast<unsigned long long>(firstChunk));
        return false;
    }
    // Added in 64 bits, as the 32-bit sum could wrap and pass. Once this holds, the 32-bit sums
    // below cannot wrap either.
    if (uint64_t{entry.ChkIdx} + entry.ChkCnt > h.ChunkInfoCount) {
        *why = Format("its chunks %u..%llu lie past the chunk table's %s entries", entry.ChkIdx,
                      static_cast<unsigned long long>(uint64_t{entry.ChkIdx} + entry.ChkCnt),
                      GroupDigits(h.ChunkInfoCount).c_str());
        return false;
    }
    // 12,000,000 bytes need 3 chunks, and an empty file needs none, so the loop below does not run
    // for it.
    if (entry.ChkCnt != ChunkCountFor(entry.Len)) {
        *why = Format("it has %s chunks, but a file of %s bytes has %s",
                      GroupDigits(entry.ChkCnt).c_str(), GroupDigits(entry.Len).c_str(),
                      GroupDigits(ChunkCountFor(entry.Len)).c_str());
        return false;
    }
    const uint64_t size = Pkg.Size();
    uint64_t total = 0;
    for (uint32_t j = entry.ChkIdx; j < entry.ChkIdx + entry.ChkCnt; ++j) {
        ChunkEntry chunk;
        PacketEntry packet;
        if (!Pkg.ReadChunk(j, &chunk)) {
            *why = Format("chunk %u cannot be read from the chunk table", j);
            return false;
        }
        if (chunk.Flag != 0) {
            *why = Format("chunk %u is stored with flag %u, not 0 (uncompressed)", j, chunk.Flag);
            return false;
        }
        if (chunk.PktIdx != j) {
            *why = Format("chunk %u names packet %u, not its own", j, chunk.PktIdx);
            return false;
        }
        if (chunk.PktCnt != 1) {
            *why = Format("chunk %u has %u packets, not 1", j, chunk.PktCnt);
            return false;
        }
        // Chunk k of the file covers its bytes from k * kChunkBytes, a whole
        // chunk but for the last.
        const uint64_t start = uint64_t{j - entry.ChkIdx} * kChunkBytes;
        // For 12,000,000 bytes, chunk 2 starts at 10,000,000 and its end is cut from 15,000,000 to
        // 12,000,000.
        const uint64_t end = std::min<uint64_t>(start + kChunkBytes, entry.Len);
        if (chunk.FileStart != start || chunk.FileEnd != end) {
            *why = Format("chunk %u covers bytes %u..%u of the file, not %llu..%llu", j,
                          chunk.FileStart, chunk.FileEnd, static_cast<unsigned long long>(start),
                          static_cast<unsigned long long>(end));
            return false;
        }
        if (!Pkg.ReadPacket(j, &packet)) {
            *why = Format("packet %u cannot be read from the packet table", j);
            return false;
        }
        // The package's first packet may not start inside the tables. Any later one is held
        // against the packet before it, which for a file's first chunk belongs to an earlier file.
        // A gap between packets is accepted, an overlap is not.
        uint64_t floor = Pkg.Expected().TablesEnd;
        if (j > 0) {
            PacketEntry previous;
            if (!Pkg.ReadPacket(j - 1, &previous)) {
                *why = Format("packet %u cannot be read from the packet table", j - 1);
                return false;
            }
            floor = previous.PosEnd;
        }
        // PosEnd below PosStart has to be refused before the lengths are taken, or the unsigned
        // subtraction would wrap.
        if (packet.PosStart < floor || packet.PosEnd < packet.PosStart || packet.PosEnd > size) {
            *why = Format("packet %u (%u..%u) does not follow the previous one inside the file", j,
                          packet.PosStart, packet.PosEnd);
            return false;
        }
        if (packet.PosEnd - packet.PosStart != end - start) {
            *why = Format("packet %u holds %s bytes, but its chunk covers %s", j,
                          GroupDigits(packet.PosEnd - packet.PosStart).c_str(),
                          GroupDigits(end - start).c_str());
            return false;
        }
        total += packet.PosEnd - packet.PosStart;
        // Appended before the later chunks are checked, so after a failure the list still holds
        // the stretches that passed.
        if (stretches != nullptr) {
            stretches->push_back(PackedStretch{packet.PosStart, packet.PosEnd - packet.PosStart});
        }
    }
    if (total != entry.Len) {
        *why = Format("its packets hold %s bytes, not its length %s", GroupDigits(total).c_str(),
                      GroupDigits(entry.Len).c_str());
        return false;
    }
    // Set only after every check has passed; a failed Open leaves the reader's earlier state
    // untouched.
    Len = entry.Len;
    Chunk = entry.ChkIdx;
    EndChunk = entry.ChkIdx + entry.ChkCnt;
    // Equal positions mean that no packet is current, which makes the first Read start a chunk.
    At = End = 0;
    return true;
}

// Makes the packet of the next chunk current, using the chunk's number as the packet's, as Open
// has checked. The caller makes sure that Chunk is below EndChunk. Chunk moves on only after a
// successful read, so a failed one can be tried again.
bool PackedFile::StartChunk() {
    PacketEntry packet;
    if (!Pkg.ReadPacket(Chunk, &packet)) {
        return false;
    }
    At = packet.PosStart;
    End = packet.PosEnd;
    ++Chunk;
    return true;
}

// A call never crosses the end of a packet, so it can return less than count before the file ends.
// With 12,000,000 bytes and a count of 8,000,000, the calls give 5,000,000, 5,000,000, 2,000,000
// and then 0. Callers must go on until 0, and a count of 0 also returns 0 while bytes remain.
int64_t PackedFile::Read(uint8_t* out, uint32_t count) {
    while (At == End) {
        if (Chunk == EndChunk) {
            return 0;
        }
        if (!StartChunk()) {
            return -1;
        }
    }
    uint64_t left = End - At;
    uint32_t n = left < count ? static_cast<uint32_t>(left) : count;
    if (!Pkg.ReadData(At, out, n)) {
        return -1;
    }
    At += n;
    return n;
}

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

// Gives the whole range or false; out may be partly filled when a later packet fails.
bool PackedFileBytes::ReadAt(uint64_t offset, void* out, uint32_t count) {
    // Offset is compared first so that Len - offset cannot wrap. An empty read at exactly the
    // file's end is allowed.
    if (offset > Len || count > Len - offset) {
        return false;
    }
    auto* to = static_cast<uint8_t*>(out);
    uint64_t start = 0; // the file offset of the packet's first byte
    // The walk starts at the first packet on every call, so calls may come in any order, but a
    // high offset reads more packet entries.
    for (uint32_t j = FirstChunk; j < EndChunk && count > 0; ++j) {
        PacketEntry packet;
        if (!Pkg.ReadPacket(j, &packet)) {
            return false;
        }
        const uint64_t length = packet.PosEnd - packet.PosStart;
        // Packets that end at or before offset are only counted into start. Reading 30 bytes at
        // 4,999,990 takes 10 from packet 0; offset is then 5,000,000, the start of packet 1, which
        // gives the other 20.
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
