/*
 * Writes the package listing as one JSON document while the file table is walked, so entries go
 * out as they are read. Each entry passes the name selection first, then is written with its chunk
 * range and, when chunks are asked for, with the chunks and packets it points to. The position
 * walkedTo is shared between files so that a chunk range that goes back is flagged instead of
 * repeated. Once the document has begun, an unreadable entry stops the walk but not the closing
 * steps, and the status is settled last.
 */
#include "qdx/inspect/ListJson.h"

#include "qdx/common/ExitStatus.h"
#include "qdx/common/JsonWriter.h"
#include "qdx/common/NameCodec.h"
#include "qdx/common/TextFormat.h"
#include "qdx/reader/NameSelect.h"
#include "qdx/reader/PackageName.h"
#include "qdx/reader/PackageOpen.h"

namespace qdx {

namespace {

// A file's chunks and their packets, as far as the tables hold them;
// *walkedTo moves past the last chunk read.
void WriteChunks(JsonWriter& json, Package& package, const FileEntry& e, uint64_t* walkedTo) {
    const Header& h = package.Head();
    json.BeginArray("chunks");
    for (uint32_t k = 0; k < e.ChkCnt; ++k) {
        // Added in 64 bits, so a ChkIdx of 4294967295 plus 1 gives 4294967296 and not 0. The bound
        // check just below therefore sees the real index, and the narrowing cast is reached only
        // when the index fits.
        const uint64_t j = uint64_t{e.ChkIdx} + k;
        ChunkEntry c;
        json.BeginObject();
        json.Number("index", j);
        if (j >= h.ChunkInfoCount || !package.ReadChunk(static_cast<uint32_t>(j), &c)) {
            json.Bool("outside_the_table", true);
            json.EndObject();
            // The chunk's object is already open, so it is closed before the loop is left;
            // walkedTo stays behind this chunk.
            break;
        }
        *walkedTo = j + 1;
        json.Number("file_start", c.FileStart);
        json.Number("file_end", c.FileEnd);
        json.Number("packet", c.PktIdx);
        PacketEntry p;
        if (c.PktIdx < h.PacketInfoCount && package.ReadPacket(c.PktIdx, &p)) {
            json.Number("packet_start", p.PosStart);
            json.Number("packet_end", p.PosEnd);
        } else {
            json.Bool("packet_outside_the_table", true);
        }
        json.EndObject();
    }
    json.EndArray();
}

} // namespace

int ListJsonOf(ByteSource& source, const std::string& shown, bool chunks,
               const std::vector<std::string>& names, Console& io) {
    Package package(source);
    int status = OpenPackage(package, shown, Reading::HeaderAndFileTable, io);
    if (status != kStatusOk) {
        return status;
    }
    const Header& h = package.Head();
    JsonWriter json(io.Out);
    json.BeginObject();
    json.String("command", "list");
    json.HostText("package", shown);
    json.Number("file_count", h.FileInfoCount);
    json.BeginArray("files");
    uint64_t total = 0;
    // One past the last chunk read so far. After a file with chunks 0 to 3 it is 4: a later file
    // whose ChkIdx is 3 is only flagged, one that starts at 4 is listed.
    uint64_t walkedTo = 0;
    uint32_t failedAt = 0;
    // Runs parallel to names and is handed to the selection for each file; what is still false
    // after the walk goes into not_in_the_package.
    std::vector<bool> found(names.size(), false);
    for (uint32_t i = 0; i < h.FileInfoCount; ++i) {
        FileEntry e;
        if (!ReadEntry(package, i, shown, &e, io)) {
            status = kStatusUnreadable;
            failedAt = i;
            break;
        }
        const NameField field = ParseNameField(e.Name, kNameFieldSize);
        // The same selection as the text's.
        const std::string shownName = io.Codec->Show(e.Name, field.Length);
        if (!SelectedByAny(names, shownName, found)) {
            continue;
        }
        total += e.Len;
        json.BeginObject();
        json.Number("index", i);
        json.Name("name", *io.Codec, e.Name, field.Length);
        json.Bool("terminated", field.Terminated);
        json.Number("length", e.Len);
        json.Number("hash", e.HashId);
        json.Number("chunk_count", e.ChkCnt);
        json.Number("chunk_index", e.ChkIdx);
        json.Number("header_offset", e.HeaderOffset);
        json.Number("header_length", e.HeaderLen);
        if (chunks && e.ChkCnt > 0) {
            // As in the text, a range that goes back is not listed again.
            if (e.ChkIdx < walkedTo) {
                json.Bool("chunks_listed_with_an_earlier_file", true);
            } else {
                WriteChunks(json, package, e, &walkedTo);
            }
        }
        json.EndObject();
    }
    json.EndArray();
    if (!names.empty()) {
        json.BeginArray("not_in_the_package");
        for (size_t k = 0; k < names.size(); ++k) {
            if (!found[k]) {
                json.Text(nullptr, names[k]);
                // A missing name lowers only a status that is still good, so an unreadable table
                // keeps its own status.
                if (status == kStatusOk) {
                    status = kStatusProblems;
                }
            }
        }
        json.EndArray();
    }
    // The document ends with either bytes or error. The total covers the selected files alone,
    // while file_count above is the header's count for the whole table.
    if (status == kStatusOk || status == kStatusProblems) {
        json.Number("bytes", total);
    } else {
        // The document stays whole; the line on standard error tells more.
        json.String("error", Format("the file table cannot be read at entry %u", failedAt));
    }
    json.EndObject();
    // A failed write takes precedence over the status gathered so far, since the reader of the
    // output has no whole document.
    if (!json.Finish()) {
        io.Error("the standard output cannot be written");
        return kStatusCannotWrite;
    }
    return status;
}

} // namespace qdx
