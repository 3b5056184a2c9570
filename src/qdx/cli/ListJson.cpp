/*
 * Builds the list of a package's files as one JSON document, with each file's chunks and packets
 * on request. ListJsonOf walks the file table in order and passes ChunksOf a shared mark,
 * walkedTo, that keeps a chunk from being listed twice. The document is written only once
 * complete, so an unreadable entry leaves no partial JSON on Out.
 */
#include "qdx/cli/ListJson.h"

#include "qdx/common/ExitStatus.h"
#include "qdx/common/Json.h"
#include "qdx/reader/PackageName.h"
#include "qdx/reader/PackageOpen.h"

namespace qdx {

namespace {

// A file's chunks and their packets, as far as the tables hold them.
// *walkedTo moves past the last chunk read.
Json ChunksOf(Package& package, const FileEntry& e, uint64_t* walkedTo) {
    const Header& h = package.Head();
    Json chunks = Json::array();
    for (uint32_t k = 0; k < e.ChkCnt; ++k) {
        // Added in 64 bits, so that an index near the top of the 32-bit range cannot wrap back
        // into the table. With 10 chunks in the table, a file with ChkIdx 8 and ChkCnt 5 lists 8
        // and 9, marks 10 as outside and stops, however large its count is.
        const uint64_t j = uint64_t{e.ChkIdx} + k;
        ChunkEntry c;
        if (j >= h.ChunkInfoCount || !package.ReadChunk(static_cast<uint32_t>(j), &c)) {
            chunks.push_back({{"index", j}, {"outside_the_table", true}});
            break;
        }
        *walkedTo = j + 1;
        Json chunk = {{"index", j},
                      {"file_start", c.FileStart},
                      {"file_end", c.FileEnd},
                      {"packet", c.PktIdx}};
        // A packet outside the table spoils only this chunk's entry; the walk goes on.
        PacketEntry p;
        if (c.PktIdx < h.PacketInfoCount && package.ReadPacket(c.PktIdx, &p)) {
            chunk["packet_start"] = p.PosStart;
            chunk["packet_end"] = p.PosEnd;
        } else {
            chunk["packet_outside_the_table"] = true;
        }
        chunks.push_back(chunk);
    }
    return chunks;
}

} // namespace

int ListJsonOf(ByteSource& source, const std::string& shown, bool chunks, Console& io) {
    Package package(source);
    int status = OpenPackage(package, shown, Reading::HeaderAndFileTable, io);
    if (status != kStatusOk) {
        return status;
    }
    const Header& h = package.Head();
    Json files = Json::array();
    uint64_t total = 0;
    // One past the last chunk listed so far, over all files.
    uint64_t walkedTo = 0;
    for (uint32_t i = 0; i < h.FileInfoCount; ++i) {
        FileEntry e;
        if (!ReadEntry(package, i, shown, &e, io)) {
            return kStatusUnreadable;
        }
        total += e.Len;
        const NameField field = ParseNameField(e.Name, kNameFieldSize);
        Json file = {{"index", i}};
        PutName(file, "name", *io.Codec, e.Name, field.Length);
        file["terminated"] = field.Terminated;
        file["length"] = e.Len;
        file["hash"] = e.HashId;
        file["chunk_count"] = e.ChkCnt;
        file["chunk_index"] = e.ChkIdx;
        file["header_offset"] = e.HeaderOffset;
        file["header_length"] = e.HeaderLen;
        // If an earlier file listed chunks 0 to 3, walkedTo is 4, and a file starting at chunk 2
        // gets the flag instead of a list. Overlapping ranges therefore cannot multiply the
        // output.
        if (chunks && e.ChkCnt > 0) {
            // As in the text, a range that goes back is not listed again.
            if (e.ChkIdx < walkedTo) {
                file["chunks_listed_with_an_earlier_file"] = true;
            } else {
                file["chunks"] = ChunksOf(package, e, &walkedTo);
            }
        }
        files.push_back(std::move(file));
    }
    Json doc = {{"command", "list"}};
    PutHostText(doc, "package", shown);
    doc["file_count"] = h.FileInfoCount;
    doc["bytes"] = total;
    doc["files"] = std::move(files);
    if (!WriteJson(doc, io.Out)) {
        io.Error("the standard output cannot be written");
        return kStatusCannotWrite;
    }
    return kStatusOk;
}

} // namespace qdx
