#include "qdx/inspect/ListCommand.h"

#include "qdx/common/ExitStatus.h"
#include "qdx/common/JsonWriter.h"
#include "qdx/common/NameCodec.h"
#include "qdx/common/TextFormat.h"
#include "qdx/reader/Package.h"
#include "qdx/reader/PackageName.h"

namespace qdx {

namespace {

using ull = unsigned long long;

// One selected file as the listing tells it.
struct ListedFile {
    uint32_t Index;
    const FileEntry& Entry;
    const NameField& Field;
    const std::string& Shown; // its name as shown
    // Its chunks: not asked for (or none), listed with an earlier file
    // whose range this one's goes back into, or listed below it.
    enum class ChunkLines { None, Earlier, Below };
    ChunkLines Chunks;
};

// One chunk of a file listed with its chunks, as far as the tables hold it.
struct ListedChunk {
    uint64_t Index;
    bool InTable; // false: the chunk lies outside the chunk table, and the file's chunks end
    ChunkEntry Chunk;
    bool PacketInTable;
    PacketEntry Packet;
};

// How the listing ends.
struct ListEnd {
    uint32_t Listed = 0;
    uint64_t Bytes = 0;
    std::vector<const std::string*> Missing; // the names given that select no file
    // A table that cannot be read where the package has an entry: which,
    // as the JSON document tells it.
    bool Failed = false;
    std::string FailedWhat;
};

// A way to show the listing, given its parts in order: Begin, then for each
// selected file File, its chunks one by one and FileDone, then End, which
// gives the status that the command ends with. Nothing of the listing is
// held: memory does not grow with the package.
class Listing {
  public:
    virtual ~Listing() = default;
    virtual void Begin(const Package& package) = 0;
    virtual void File(const ListedFile& file) = 0;
    virtual void Chunk(const ListedChunk& chunk) = 0;
    virtual void FileDone(const ListedFile& file) = 0;
    virtual int End(const ListEnd& end) = 0;
};

class TextListing final : public Listing {
  public:
    explicit TextListing(Console& io) : Out(io.Out), Io(io) {}

    void Begin(const Package&) override {
        std::fprintf(Out, "%13s  %-10s  %6s  %8s  %s\n", "LENGTH", "HASH", "CHUNKS", "HEADER",
                     "NAME");
    }
    void File(const ListedFile& file) override {
        const FileEntry& e = file.Entry;
        std::fprintf(Out, "%13s  0x%08X  %6u  %8s  %s%s\n",
                     SizeDigits(e.Len, Io.HumanSizes).c_str(), e.HashId, e.ChkCnt,
                     SizeDigits(e.HeaderLen, Io.HumanSizes).c_str(), file.Shown.c_str(),
                     file.Field.Terminated ? "" : " (no terminating zero)");
        if (file.Chunks == ListedFile::ChunkLines::Earlier) {
            std::fprintf(Out, "%12s chunks %u..%llu: listed with an earlier file\n", "", e.ChkIdx,
                         static_cast<ull>(uint64_t{e.ChkIdx} + e.ChkCnt - 1));
        }
    }
    void Chunk(const ListedChunk& chunk) override {
        const ChunkEntry& c = chunk.Chunk;
        if (!chunk.InTable) {
            std::fprintf(Out, "%12s chunk %llu: outside the chunk table\n", "",
                         static_cast<ull>(chunk.Index));
        } else if (chunk.PacketInTable) {
            std::fprintf(Out, "%12s chunk %llu: bytes %u..%u, packet %u at %u..%u\n", "",
                         static_cast<ull>(chunk.Index), c.FileStart, c.FileEnd, c.PktIdx,
                         chunk.Packet.PosStart, chunk.Packet.PosEnd);
        } else {
            std::fprintf(Out, "%12s chunk %llu: bytes %u..%u, packet %u outside the packet table\n",
                         "", static_cast<ull>(chunk.Index), c.FileStart, c.FileEnd, c.PktIdx);
        }
    }
    void FileDone(const ListedFile&) override {}
    int End(const ListEnd& end) override {
        // A table that cannot be read is told on the error stream alone.
        if (end.Failed) {
            return kStatusUnreadable;
        }
        for (const std::string* name : end.Missing) {
            std::fprintf(Out, "not in the package: %s\n", EscapeControls(*name).c_str());
        }
        const auto missing = static_cast<uint32_t>(end.Missing.size());
        std::fprintf(Out, "%s file%s, %s%s\n", GroupDigits(end.Listed).c_str(),
                     end.Listed == 1 ? "" : "s", Io.Size(end.Bytes).c_str(),
                     missing > 0
                         ? Format(", %s not in the package", GroupDigits(missing).c_str()).c_str()
                         : "");
        return missing > 0 ? kStatusProblems : kStatusOk;
    }

  private:
    FILE* Out;
    const Console& Io;
};

class JsonListing final : public Listing {
  public:
    JsonListing(const std::string& shown, Console& io) : Shown(shown), Io(io), Json(io.Out) {}

    void Begin(const Package&) override {
        Json.BeginDocument("list");
        Json.HostText("package", Shown);
        Json.BeginArray("files");
    }
    void File(const ListedFile& file) override {
        const FileEntry& e = file.Entry;
        Json.BeginObject();
        Json.Number("index", file.Index);
        Json.Name("name", *Io.Codec, e.Name, file.Field.Length);
        Json.Bool("terminated", file.Field.Terminated);
        Json.Number("length", e.Len);
        Json.Number("hash", e.HashId);
        Json.Number("chunk_count", e.ChkCnt);
        Json.Number("chunk_index", e.ChkIdx);
        Json.Number("header_copy_offset", e.HeaderOffset);
        Json.Number("header_copy_length", e.HeaderLen);
        if (file.Chunks == ListedFile::ChunkLines::Earlier) {
            Json.Bool("chunks_listed_with_an_earlier_file", true);
        } else if (file.Chunks == ListedFile::ChunkLines::Below) {
            Json.BeginArray("chunks");
        }
    }
    void Chunk(const ListedChunk& chunk) override {
        Json.BeginObject();
        Json.Number("index", chunk.Index);
        if (!chunk.InTable) {
            Json.Bool("outside_the_table", true);
            Json.EndObject();
            return;
        }
        Json.Number("file_start", chunk.Chunk.FileStart);
        Json.Number("file_end", chunk.Chunk.FileEnd);
        Json.Number("packet_index", chunk.Chunk.PktIdx);
        if (chunk.PacketInTable) {
            Json.Number("packet_start", chunk.Packet.PosStart);
            Json.Number("packet_end", chunk.Packet.PosEnd);
        } else {
            Json.Bool("packet_outside_the_table", true);
        }
        Json.EndObject();
    }
    void FileDone(const ListedFile& file) override {
        if (file.Chunks == ListedFile::ChunkLines::Below) {
            Json.EndArray();
        }
        Json.EndObject();
    }
    int End(const ListEnd& end) override {
        Json.EndArray();
        // The names given that select no file, as the text's "not in the
        // package" lines (none told when the walk stopped short of the
        // table's end); the totals count the files listed.
        Json.BeginArray("not_in_the_package");
        for (size_t k = 0; !end.Failed && k < end.Missing.size(); ++k) {
            Json.BeginObject();
            Json.HostText("path", *end.Missing[k]);
            Json.EndObject();
        }
        Json.EndArray();
        Json.Number("file_count", end.Listed);
        Json.Number("bytes", end.Bytes);
        int status = end.Missing.empty() ? kStatusOk : kStatusProblems;
        if (end.Failed) {
            // The document stays whole; the line on standard error tells more.
            Json.String("error", end.FailedWhat);
            status = kStatusUnreadable;
        } else {
            Json.Null("error");
        }
        Json.EndObject();
        if (!Json.Finish()) {
            return Io.OutputNotWritten();
        }
        return status;
    }

  private:
    const std::string& Shown;
    Console& Io;
    JsonWriter Json;
};

// The one walk over the file table: each selected file, with its chunks
// when they are asked for, handed to the listing as it is read.
int ListWith(Listing& listing, ByteSource& source, const std::string& shown, bool chunks,
             const std::vector<std::string>& names, Console& io) {
    Package package(source);
    const int status = OpenPackage(package, shown, Reading::HeaderAndFileTable, io);
    if (status != kStatusOk) {
        return status;
    }
    const Header& h = package.Head();
    listing.Begin(package);
    ListEnd end;
    uint64_t walkedTo = 0;
    std::vector<bool> found(names.size(), false);
    // A table entry that lies inside its table but cannot be read ends the
    // listing, as a package that cannot be read.
    const auto fail = [&](const char* table, uint64_t index) {
        end.Failed = true;
        end.FailedWhat =
            Format("the %s table cannot be read at entry %llu", table, static_cast<ull>(index));
        io.Error(Format("%s cannot be read at %s-table entry %llu", shown.c_str(), table,
                        static_cast<ull>(index)));
    };
    for (uint32_t i = 0; i < h.FileInfoCount && !end.Failed; ++i) {
        FileEntry e;
        if (!package.ReadFile(i, &e)) {
            fail("file", i);
            break;
        }
        const NameField field = ParseNameField(e.Name, kNameFieldSize);
        const std::string name = SelectedName(*io.Codec, e);
        if (!SelectedByAny(names, name, found)) {
            continue;
        }
        ++end.Listed;
        end.Bytes += e.Len;
        // A chunk belongs to one file: ranges that go back are not listed
        // again, so that the listing stays as long as the tables.
        auto shownChunks = ListedFile::ChunkLines::None;
        if (chunks && e.ChkCnt > 0) {
            shownChunks = e.ChkIdx < walkedTo ? ListedFile::ChunkLines::Earlier
                                              : ListedFile::ChunkLines::Below;
        }
        const ListedFile file{i, e, field, name, shownChunks};
        listing.File(file);
        for (uint32_t k = 0; shownChunks == ListedFile::ChunkLines::Below && k < e.ChkCnt; ++k) {
            ListedChunk chunk{};
            chunk.Index = uint64_t{e.ChkIdx} + k;
            chunk.InTable = chunk.Index < h.ChunkInfoCount;
            if (chunk.InTable &&
                !package.ReadChunk(static_cast<uint32_t>(chunk.Index), &chunk.Chunk)) {
                fail("chunk", chunk.Index);
                break;
            }
            if (!chunk.InTable) {
                listing.Chunk(chunk);
                break;
            }
            walkedTo = chunk.Index + 1;
            chunk.PacketInTable = chunk.Chunk.PktIdx < h.PacketInfoCount;
            if (chunk.PacketInTable && !package.ReadPacket(chunk.Chunk.PktIdx, &chunk.Packet)) {
                fail("packet", chunk.Chunk.PktIdx);
                break;
            }
            listing.Chunk(chunk);
        }
        listing.FileDone(file);
    }
    for (size_t k = 0; k < names.size(); ++k) {
        if (!found[k]) {
            end.Missing.push_back(&names[k]);
        }
    }
    return listing.End(end);
}

} // namespace

int ListOf(ByteSource& source, const std::string& shown, bool chunks,
           const std::vector<std::string>& names, Console& io) {
    TextListing text(io);
    return ListWith(text, source, shown, chunks, names, io);
}

int ListJsonOf(ByteSource& source, const std::string& shown, bool chunks,
               const std::vector<std::string>& names, Console& io) {
    JsonListing json(shown, io);
    return ListWith(json, source, shown, chunks, names, io);
}

int RunList(const std::string& path, const ListOptions& options, Console& io) {
    return WithPackageFile(path, io, [&](ByteSource& s) {
        return options.Json ? ListJsonOf(s, path, options.Chunks, options.Names, io)
                            : ListOf(s, path, options.Chunks, options.Names, io);
    });
}

} // namespace qdx
