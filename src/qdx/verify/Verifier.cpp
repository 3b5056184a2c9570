/*
 * Checks a package against the layout that the packer gives it and logs where it departs from it.
 * CheckTables goes from the header to the seal, then the file table with its chunks and header
 * copies, then the packets; CheckHeader tells of a table that does not fit in the file, and the
 * later walks skip it without a word. They go on past a wrong entry, taking the next expected
 * place from what that entry says. CheckData is a separate pass over the whole file in blocks,
 * which tests the fill and the checksum and hands the same bytes to an optional reader.
 */
#include "qdx/verify/Verifier.h"

#include "qdx/common/ByteBlock.h"
#include "qdx/common/TextFormat.h"
#include "qdx/reader/PackageName.h"
#include "qdx/reader/PackedFile.h"
#include "qdx/reader/QdxFormat.h"
#include "qdx/reader/SafeName.h"
#include "qdx/verify/HeaderCopyCheck.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qdx {

namespace {

using ull = unsigned long long;

// 1 MiB, a multiple of 4, so that no 32-bit word of the checksum is split between two blocks.
constexpr uint32_t kDataBlock = 1u << 20;

// A 64-bit FNV-1a hash of a name's key, so that every name of a package is
// kept in a few bytes while they are compared.
std::string RawName(const FileEntry& entry, const NameField& field) {
    // Takes the packed bytes up to the field's length, not converted from the code page.
    return std::string(reinterpret_cast<const char*>(entry.Name), field.Length);
}

// Tests the ASCII letters only: a letter that the code page holds above 127 does not count as
// lower case here.
bool HasLowerCase(const std::string& name) {
    for (char c : name) {
        if (c >= 'a' && c <= 'z') {
            return true;
        }
    }
    return false;
}

// Walks the file table alongside an ascending chunk (or packet) index and
// names the file that owns it, with a window of its own so that it does not
// disturb the walk it accompanies.
class OwnerCursor {
  public:
    OwnerCursor(Package& package, NameCodec& codec)
        : Pkg(package), Codec(codec), Window(package.Source()) {}

    // The chunks asked for must not go down from one call to the next, as the cursor only moves
    // forward. Entries are passed while their range ends at or before chunk, which also passes
    // files without chunks: with ranges 0..2, 2..2 and 2..3 (ends excluded), chunk 2 passes the
    // first two and is owned by the third. The name is empty when the table does not fit, cannot
    // be read or has no owner for the chunk.
    std::string NameFor(uint32_t chunk) {
        const uint32_t count = Pkg.Head().FileInfoCount;
        if (!Pkg.Fits(Pkg.FileTable())) {
            return std::string();
        }
        // Added in 64 bits, since the two 32-bit fields of a broken entry could wrap round.
        while (Next < count && (!Loaded || uint64_t{Current.ChkIdx} + Current.ChkCnt <= chunk)) {
            if (!Pkg.ReadFileWith(Window, Next, &Current)) {
                Failed = true;
                return std::string();
            }
            Index = Next++;
            Loaded = true;
        }
        // The entry reached may begin after chunk when the ranges leave a gap, so both ends are
        // tested before it is named.
        if (Loaded && Current.ChkIdx <= chunk &&
            chunk < uint64_t{Current.ChkIdx} + Current.ChkCnt) {
            return ShownName(Codec, Current, Index);
        }
        return std::string();
    }

    // Whether an entry of the file table could not be read on the way.
    bool ReadFailed() const { return Failed; }

  private:
    Package& Pkg;
    NameCodec& Codec;
    ReadWindow Window;
    // Holds an entry only once Loaded is true; Index is that entry's place in the table, and Next
    // the one to read after it.
    FileEntry Current{};
    uint32_t Index = 0;
    uint32_t Next = 0;
    bool Loaded = false;
    bool Failed = false;
};

// The stretches of the file that hold fill: from the end of the header blob
// to the data area, and from each packet's end to the next multiple of 2048.
// They are produced in ascending order from the packet table; the walk stops
// at a packet that breaks the order (a problem of its own).
class FillRegions {
  public:
    // Begins at the stretch before the data area, so that Start and End can be used before the
    // first Advance.
    FillRegions(Package& package, NameCodec& codec) : Pkg(package), Owners(package, codec) {
        const Layout& layout = Pkg.Expected();
        Start = layout.TablesEnd + Pkg.Head().HeaderBlobSize;
        End = layout.DataBase;
        // Keeps the end as it was before Clamp: the next packet may not start below it, also where
        // the file is cut short.
        Floor = End;
        Valid = true; // the blob's end never lies past the data area
        Packet = -1;
        Clamp();
    }

    bool Valid;
    uint64_t Start = 0;
    uint64_t End = 0;
    int64_t Packet; // the packet the fill follows, -1 for the fill before the data area

    // Moves to the next stretch; Valid turns false when there is none.
    void Advance() {
        // Set again only when the next packet is accepted, so that each early return ends the
        // walk. A packet of 4096..5000 gives the stretch 5000..6144, and the packet after it must
        // start at 6144 or later. A packet that ends on a multiple of 2048 gives an empty stretch.
        Valid = false;
        uint32_t next = static_cast<uint32_t>(Packet + 1);
        if (Packet + 1 >= int64_t{Pkg.Head().PacketInfoCount}) {
            return;
        }
        PacketEntry p;
        if (!Pkg.ReadPacket(next, &p)) {
            // Counts as a failed read only when the table lies inside the file; one that does not
            // fit is told with the header.
            PacketUnread = Pkg.Fits(Pkg.PacketTable());
            return;
        }
        if (p.PosStart < Floor || p.PosEnd < p.PosStart) {
            return;
        }
        Packet = next;
        Start = p.PosEnd;
        End = AlignUp(p.PosEnd);
        Floor = End;
        Valid = true;
        Clamp();
    }

    // The packet's number is taken as its chunk's, as every chunk has one packet of its own
    // number. The fill before the data area has no owner.
    std::string Owner() {
        return Packet < 0 ? std::string() : Owners.NameFor(static_cast<uint32_t>(Packet));
    }

    // Whether a table could not be read on the way, so that not all of the
    // fill was looked at or named.
    bool ReadFailed() const { return PacketUnread || Owners.ReadFailed(); }

  private:
    // Cuts the stretch at the end of the file, since the data pass reads no further; one that lies
    // wholly past the end becomes empty.
    void Clamp() {
        const uint64_t size = Pkg.Size();
        if (End > size) {
            End = size;
        }
        if (Start > End) {
            Start = End;
        }
    }

    Package& Pkg;
    OwnerCursor Owners;
    uint64_t Floor = 0;
    bool PacketUnread = false;
};

} // namespace

void Verifier::CheckTables() {
    CheckHeader();
    CheckSeal();
    CheckFileTable();
    CheckPackets();
}

// Each test stands alone and none returns, so that one wrong field does not hide another. The
// tables' places are compared with Pkg.Expected(), where they follow each other without a gap.
void Verifier::CheckHeader() {
    const Header& h = Pkg.Head();
    const Layout& layout = Pkg.Expected();
    const uint64_t size = Pkg.Size();
    if (size % kAlignment != 0) {
        Log.Add(
            Problem::Size, "",
            Format("the package is %s bytes, not a multiple of 2048", GroupDigits(size).c_str()));
    }
    if (size > kMaxPackageLength) {
        Log.Add(Problem::Size, "",
                Format("the package is %s bytes, longer than a package can be (%s)",
                       GroupDigits(size).c_str(), GroupDigits(kMaxPackageLength).c_str()));
    }
    if (h.FormatId != kFormatId) {
        Log.Add(Problem::Header, "",
                Format("FormatId is 0x%08X, not 0x%08X", h.FormatId, kFormatId));
    }
    if (h.Magic != kMagic) {
        Log.Add(Problem::Header, "", Format("Magic is 0x%08X, not 0x%08X", h.Magic, kMagic));
    }
    if (h.FileLength != size) {
        Log.Add(Problem::FileLength, "",
                Format("FileLength is %s, but the file is %s bytes",
                       GroupDigits(h.FileLength).c_str(), GroupDigits(size).c_str()));
    }
    if (h.CampaignCode[2] != 0 || h.CampaignCode[3] != 0) {
        Log.Add(Problem::Header, "", "the two bytes after the campaign code are not zero");
    }
    const struct {
        const char* Name;
        uint32_t Value;
    } zeros[] = {
        {"RegionCount", h.RegionCount},       {"the reserved field at 44", h.Reserved},
        {"TriggerCount", h.TriggerCount},     {"BranchCount", h.BranchCount},
        {"ExtraOffset", h.ExtraOffset},       {"ExtraSize", h.ExtraSize},
        {"ExtraCount", h.ExtraCount},         {"StringListOffset", h.StringListOffset},
        {"StringListSize", h.StringListSize}, {"StringCount", h.StringCount},
    };
    for (const auto& field : zeros) {
        if (field.Value != 0) {
            Log.Add(Problem::Header, "", Format("%s is %u, not 0", field.Name, field.Value));
        }
    }
    // A package has no branches, so the branch table and the file table both begin right after the
    // header and the two offsets hold the same value.
    if (h.BranchOffset != kHeaderSize) {
        Log.Add(Problem::Header, "", Format("BranchOffset is %u, not 116", h.BranchOffset));
    }
    if (h.FileInfoOffset != kHeaderSize) {
        Log.Add(Problem::Header, "", Format("FileInfoOffset is %u, not 116", h.FileInfoOffset));
    }
    if (h.FileInfoCount == 0) {
        Log.Add(Problem::Header, "",
                "FileInfoCount is 0, but a package holds at least its settings file");
    }
    if (h.ChunkInfoOffset != layout.ChunkTable) {
        Log.Add(Problem::Header, "",
                Format("ChunkInfoOffset is %u, not %llu (right after the file table)",
                       h.ChunkInfoOffset, static_cast<ull>(layout.ChunkTable)));
    }
    if (h.PacketInfoOffset != layout.PacketTable) {
        Log.Add(Problem::Header, "",
                Format("PacketInfoOffset is %u, not %llu (right after the chunk table)",
                       h.PacketInfoOffset, static_cast<ull>(layout.PacketTable)));
    }
    if (h.PacketInfoCount != h.ChunkInfoCount) {
        Log.Add(
            Problem::Header, "",
            Format("PacketInfoCount is %u and ChunkInfoCount %u, but every chunk has one packet",
                   h.PacketInfoCount, h.ChunkInfoCount));
    }
    const struct {
        const char* Name;
        TablePlace Place;
    } tables[] = {
        {"file", Pkg.FileTable()}, {"chunk", Pkg.ChunkTable()}, {"packet", Pkg.PacketTable()}};
    for (const auto& table : tables) {
        if (!Pkg.Fits(table.Place)) {
            Log.Add(Problem::Range, "",
                    Format("the %s table (%s entries of %u bytes at %llu) ends at %llu, past the "
                           "end of the file (%s bytes)",
                           table.Name, GroupDigits(table.Place.Count).c_str(),
                           table.Place.EntrySize, static_cast<ull>(table.Place.Offset),
                           static_cast<ull>(table.Place.End()), GroupDigits(size).c_str()));
        }
    }
    // The blob is optional: with a size of 0 its offset must be 0 too, else it must be the end of
    // the tables.
    const uint32_t blob = h.HeaderBlobSize;
    if (blob > 0 && h.HeaderBlobOffset != layout.TablesEnd) {
        Log.Add(Problem::Header, "",
                Format("HeaderBlobOffset is %u, not %llu (right after the tables)",
                       h.HeaderBlobOffset, static_cast<ull>(layout.TablesEnd)));
    }
    if (blob == 0 && h.HeaderBlobOffset != 0) {
        Log.Add(Problem::Header, "",
                Format("HeaderBlobOffset is %u, but without a header blob it is 0",
                       h.HeaderBlobOffset));
    }
    // Added in 64 bits, as an offset and a size near 2^32 would wrap to a small end and pass the
    // test.
    if (blob > 0 && uint64_t{h.HeaderBlobOffset} + blob > size) {
        Log.Add(Problem::Range, "",
                Format("the header blob (%s bytes at %u) ends past the end of the file (%s bytes)",
                       GroupDigits(blob).c_str(), h.HeaderBlobOffset, GroupDigits(size).c_str()));
    }
}

// The width names a bit of the seal's value that must be set, and the bit is looked up only for a
// width in range. The signature is tested in either case.
void Verifier::CheckSeal() {
    const Header& h = Pkg.Head();
    if (h.SealWidth > kMaxSealWidth) {
        Log.Add(Problem::Seal, "", Format("SealWidth is %u, above 31", h.SealWidth));
    } else if (!SealWidthHolds(h.Seal, h.SealWidth)) {
        Log.Add(Problem::Seal, "",
                Format("SealWidth is %u, but bit %u of the seal's value is clear", h.SealWidth,
                       h.SealWidth));
    }
    uint32_t signature = SealSignatureOf(h.Seal);
    if (signature != kSealSignature) {
        Log.Add(Problem::Seal, "",
                Format("the seal carries 0x%08X where the signature 0x%08X belongs", signature,
                       kSealSignature));
    }
}

// Walks the entries once, in table order, with running positions for where the next file's chunks
// and header copy should begin. Names are noted on the way and compared with each other only after
// the walk, when all are known. An entry that cannot be read ends the walk, and with it the checks
// of collisions and totals, which would speak of half a table.
void Verifier::CheckFileTable() {
    if (!Pkg.Fits(Pkg.FileTable())) {
        return; // reported with the header
    }
    const Header& h = Pkg.Head();
    const bool chunkTableFits = Pkg.Fits(Pkg.ChunkTable());
    uint64_t expectedChunk = 0; // where this file's chunks should start
    uint64_t walkedTo = 0;      // the end of the chunks walked so far
    uint64_t blobAt = 0;        // where the next header copy should start
    uint32_t previousHash = 0;
    FileEntry previous{};        // for the name of the entry before, when a line tells of it
    std::vector<NameMark> marks; // every name's Windows key, for the names that collide
    NameClash clash;             // every name's key, for the files that are folders too
    for (uint32_t i = 0; i < h.FileInfoCount; ++i) {
        FileEntry e;
        if (!Pkg.ReadFile(i, &e)) {
            Log.Add(Problem::Read, "", Format("the file table cannot be read at entry %u", i));
            return;
        }
        // Noted before the name is tested, so that badly formed names also take part in the search
        // for files that are folders too.
        clash.Note(ClashKey(Codec, e));
        const NameField field = ParseNameField(e.Name, kNameFieldSize);
        const std::string raw = RawName(e, field);
        const LazyShownName name(Codec, e, i);
        // Without a terminator the name has no sure end, so its padding, letters and hash are not
        // judged and it gets no mark.
        if (!field.Terminated) {
            Log.Add(Problem::Name, name, "the name has no terminating zero in its 80 bytes");
        } else {
            if (field.Length == 0) {
                Log.Add(Problem::Name, name, "the name is empty");
            }
            if (!field.ZeroPadding) {
                Log.Add(Problem::Name, name,
                        "the bytes after the name's terminating zero are not all zero");
            }
            if (HasLowerCase(raw)) {
                Log.Add(Problem::Name, name, "the name holds lower-case letters");
            }
            // An empty name has been told already, and with a mark it would also collide with
            // other empty ones.
            if (field.Length > 0) {
                CheckWritable(e, name);
                marks.push_back(NameMark{KeyFingerprint(WindowsKey(e)), i});
            }
            // Hashed from the bytes as packed, without conversion to the host's text.
            uint32_t hash = HashName(e.Name, field.Length);
            if (hash != e.HashId) {
                Log.Add(Problem::Hash, name,
                        Format("HashId is 0x%08X, but the name hashes to 0x%08X", e.HashId, hash));
            }
        }
        // Equal hashes are in order, so two names that hash alike are no problem here.
        if (i > 0 && e.HashId < previousHash) {
            Log.Add(
                Problem::Order, name,
                Format("HashId 0x%08X follows 0x%08X of %s: the file table is not in hash order",
                       e.HashId, previousHash, ShownName(Codec, previous, i - 1).c_str()));
        }
        previousHash = e.HashId;
        previous = e;

        if (e.Len > kMaxFileLength) {
            Log.Add(Problem::Range, name,
                    Format("its length %s is 2^31 bytes or more", GroupDigits(e.Len).c_str()));
        }
        const uint32_t wantChunks = ChunkCountFor(e.Len);
        if (e.ChkCnt != wantChunks) {
            Log.Add(Problem::Chunks, name,
                    Format("ChkCnt is %u, but a file of %s bytes has %s chunks", e.ChkCnt,
                           GroupDigits(e.Len).c_str(), GroupDigits(wantChunks).c_str()));
        }
        if (e.ChkIdx != expectedChunk) {
            Log.Add(Problem::Chunks, name,
                    Format("ChkIdx is %u, not %llu (after the chunks of the files before it)",
                           e.ChkIdx, static_cast<ull>(expectedChunk)));
        }
        // In 64 bits, so that values near 2^32 do not wrap to an end inside the chunk table.
        const uint64_t chunkEnd = uint64_t{e.ChkIdx} + e.ChkCnt;
        bool walked = false;
        if (chunkEnd > h.ChunkInfoCount) {
            Log.Add(Problem::Range, name,
                    Format("its chunks %u..%llu lie past the chunk table's %s entries", e.ChkIdx,
                           static_cast<ull>(chunkEnd), GroupDigits(h.ChunkInfoCount).c_str()));
        } else if (e.ChkIdx >= walkedTo && chunkTableFits) {
            // Chunks are walked only while the files' ranges go forward, so
            // that no chunk is walked twice however the entries overlap.
            CheckChunks(e, name);
            // After files that own 0..3 and 3..5 (ends excluded) this is 5, and an entry that
            // claims 1..4 is not walked.
            walkedTo = chunkEnd;
            walked = true;
        }
        // Goes on from what the entry says, right or wrong: if a file claims 10..12 where 5 was
        // due, the next is expected at 12. A shift so gets its line where it begins, not at each
        // later file.
        expectedChunk = chunkEnd;
        // The copy is compared with the file's data only when the chunks were just walked and the
        // name has an end, as the name decides the kind of copy.
        CheckCopy(e, raw, name, walked && field.Terminated, &blobAt);
    }
    CheckCollisions(marks);
    CheckFolderClashes(clash);
    // After the last file the running positions are totals: expectedChunk must have reached the
    // chunk table's count, and blobAt the blob's size.
    if (expectedChunk != h.ChunkInfoCount) {
        Log.Add(Problem::Chunks, "",
                Format("the files own %s chunks, but the chunk table holds %s",
                       GroupDigits(expectedChunk).c_str(), GroupDigits(h.ChunkInfoCount).c_str()));
    }
    if (blobAt != h.HeaderBlobSize) {
        Log.Add(Problem::Blob, "",
                Format("the header copies fill %s bytes, but the header blob holds %s",
                       GroupDigits(blobAt).c_str(), GroupDigits(h.HeaderBlobSize).c_str()));
    }
}

// MatchKey folds letter case and the two slashes. It is applied after the conversion, so that two
// byte strings that give the same characters get one key. The byte 1 in front of an unconverted
// name's key keeps it apart from the keys of converted names.
std::string Verifier::WindowsKey(const FileEntry& e) {
    const NameField field = ParseNameField(e.Name, kNameFieldSize);
    std::string host;
    if (Codec.ToHost(e.Name, field.Length, &host)) {
        return MatchKey(host);
    }
    // A name that does not convert collides only with its own bytes.
    return '\x01' + MatchKey(RawName(e, field));
}

// The refusal is asked of the converted text, so a name that does not convert gets its own line
// and goes no further.
void Verifier::CheckWritable(const FileEntry& e, const LazyShownName& name) {
    const NameField field = ParseNameField(e.Name, kNameFieldSize);
    std::string host;
    if (!Codec.ToHost(e.Name, field.Length, &host)) {
        Log.Add(Problem::Name, name,
                "the name does not convert to this system's text from the code page, so "
                "extract cannot write it");
        return;
    }
    const std::string refusal = RefusalOf(host, nullptr);
    if (!refusal.empty()) {
        Log.Add(Problem::Name, name,
                "the name is not one that a folder can hold (" + refusal +
                    "): the game cannot open it, and extract refuses it");
    }
}

// Sorting by fingerprint, then by index, brings names that may collide side by side, the lowest
// entry first. Marks (F1, 7), (F2, 5) and (F1, 2) become (F1, 2), (F1, 7), (F2, 5): entry 7 is
// compared with entry 2, and entry 5 stands alone. The names are read again from the package, as a
// mark keeps only a hash and an index.
void Verifier::CheckCollisions(std::vector<NameMark>& marks) {
    std::sort(marks.begin(), marks.end(), [](const NameMark& a, const NameMark& b) {
        return a.Key != b.Key ? a.Key < b.Key : a.Index < b.Index;
    });
    for (size_t first = 0; first < marks.size();) {
        size_t end = first + 1;
        while (end < marks.size() && marks[end].Key == marks[first].Key) {
            ++end;
        }
        FileEntry a;
        FileEntry b;
        // Read only for groups of two or more, so that names without a partner cost no second
        // read.
        if (end - first > 1 && Pkg.ReadFile(marks[first].Index, &a)) {
            const std::string aKey = WindowsKey(a);
            // The key of the packed bytes, made without the code page. It tells two names that
            // differ in case or slash from two that become equal only once they are converted.
            const std::string aRaw = MatchKey(RawName(a, ParseNameField(a.Name, kNameFieldSize)));
            const std::string aName = ShownName(Codec, a, marks[first].Index);
            for (size_t k = first + 1; k < end; ++k) {
                const uint32_t i = marks[k].Index;
                if (!Pkg.ReadFile(i, &b) || WindowsKey(b) != aKey) {
                    continue; // two keys of one fingerprint: no collision
                }
                const NameField field = ParseNameField(b.Name, kNameFieldSize);
                const std::string name = ShownName(Codec, b, i);
                // From the narrowest case to the widest: the same bytes, the same but for case or
                // slash, and last the same characters after conversion.
                if (std::memcmp(a.Name, b.Name, kNameFieldSize) == 0) {
                    Log.Add(Problem::Duplicate, name,
                            Format("the name is in the file table twice (entries %u and %u)",
                                   marks[first].Index, i));
                } else if (MatchKey(RawName(b, field)) == aRaw) {
                    Log.Add(Problem::Duplicate, name,
                            Format("it and %s (entry %u) differ only in letter case or in '/' "
                                   "against '\\': Windows takes them for one file",
                                   aName.c_str(), marks[first].Index));
                } else {
                    Log.Add(Problem::Duplicate, name,
                            Format("it and %s (entry %u) are the same characters in the code "
                                   "page: Windows takes them for one file",
                                   aName.c_str(), marks[first].Index));
                }
            }
        }
        first = end;
    }
}

// Finds a name that is a file and also the folder of another, such as A beside A\B.WAV. The walk
// of the file table noted the keys; this one reads the table again and confirms the suspects by
// their keys. Lines are written only after that, since a file below the folder may come later in
// the table than the folder's own name.
void Verifier::CheckFolderClashes(NameClash& clash) {
    // Comes after the last Note, and before Any and Suspect are asked.
    clash.Settle();
    if (!clash.Any()) {
        return;
    }
    struct Suspect {
        uint32_t Index;
        std::string Key;
    };
    std::vector<Suspect> suspects;
    for (uint32_t i = 0; i < Pkg.Head().FileInfoCount; ++i) {
        FileEntry e;
        if (!Pkg.ReadFile(i, &e)) {
            return; // reported by the walk
        }
        std::string key = ClashKey(Codec, e);
        if (clash.Suspect(key)) {
            clash.Confirm(key, ShownName(Codec, e, i));
            suspects.push_back(Suspect{i, std::move(key)});
        }
    }
    for (const Suspect& suspect : suspects) {
        const std::vector<std::string> below = clash.Below(suspect.Key);
        FileEntry e;
        // A line goes only to the name that others lie under; a suspect with nothing below it is
        // passed over.
        if (below.empty() || !Pkg.ReadFile(suspect.Index, &e)) {
            continue;
        }
        std::string others = below.front();
        if (below.size() > 1) {
            // With three files below, the line names the first and adds "and 2 more".
            others += Format(" and %zu more", below.size() - 1);
        }
        Log.Add(Problem::Duplicate, ShownName(Codec, e, suspect.Index),
                "it is also the folder of " + others +
                    ": a folder cannot hold a file and a folder of one name, and extract "
                    "refuses them");
    }
}

// Holds each chunk of one file against what its place k demands: stored, one packet, of the
// chunk's own number, and the k-th slice of the file. The caller has made sure that ChkIdx +
// ChkCnt lies within the chunk count, so j cannot wrap. A chunk that cannot be read ends the walk
// before the total is compared.
void Verifier::CheckChunks(const FileEntry& e, const LazyShownName& name) {
    const Header& h = Pkg.Head();
    uint64_t covered = 0;
    for (uint32_t k = 0; k < e.ChkCnt; ++k) {
        const uint32_t j = e.ChkIdx + k;
        ChunkEntry c;
        if (!Pkg.ReadChunk(j, &c)) {
            Log.Add(Problem::Read, name, Format("chunk %u cannot be read", j));
            return;
        }
        if (c.Flag != 0) {
            Log.Add(Problem::Chunks, name,
                    Format("chunk %u has the flag %u, not 0 (stored)", j, c.Flag));
        }
        if (c.PktCnt != 1) {
            Log.Add(Problem::Chunks, name, Format("chunk %u has %u packets, not 1", j, c.PktCnt));
        }
        if (c.PktIdx != j) {
            Log.Add(Problem::Chunks, name,
                    Format("chunk %u names packet %u, not its own", j, c.PktIdx));
        }
        // Slices are kChunkBytes long but for the last, which ends at Len: a file of two and a
        // half chunks has its third slice from 2 to 2.5 chunks.
        const uint64_t wantStart = uint64_t{k} * kChunkBytes;
        uint64_t wantEnd = wantStart + kChunkBytes;
        if (wantEnd > e.Len) {
            wantEnd = e.Len;
        }
        if (c.FileStart != wantStart || c.FileEnd != wantEnd) {
            Log.Add(Problem::Chunks, name,
                    Format("chunk %u covers bytes %u..%u of the file, not %llu..%llu", j,
                           c.FileStart, c.FileEnd, static_cast<ull>(wantStart),
                           static_cast<ull>(wantEnd)));
        }
        // An end before the start counts as 0 bytes, as the unsigned difference would wrap to a
        // huge length.
        const uint32_t chunkLength = c.FileEnd >= c.FileStart ? c.FileEnd - c.FileStart : 0;
        covered += chunkLength;
        PacketEntry p;
        if (c.PktIdx >= h.PacketInfoCount) {
            continue; // told with the chunk's packet index
        }
        if (!Pkg.ReadPacket(c.PktIdx, &p)) {
            // A table that lies outside the file is told with the header.
            if (Pkg.Fits(Pkg.PacketTable())) {
                Log.Add(Problem::Read, name, Format("packet %u cannot be read", c.PktIdx));
            }
            continue;
        }
        // A packet that ends before it starts is left to CheckPackets, which has a line for it.
        if (p.PosEnd >= p.PosStart && p.PosEnd - p.PosStart != chunkLength) {
            Log.Add(Problem::Packets, name,
                    Format("packet %u holds %s bytes, but its chunk %u covers %s", c.PktIdx,
                           GroupDigits(p.PosEnd - p.PosStart).c_str(), j,
                           GroupDigits(chunkLength).c_str()));
        }
    }
    // When ChkCnt is too small, every slice walked can be right and the sum still falls short of
    // Len.
    if (covered != e.Len) {
        Log.Add(Problem::Chunks, name,
                Format("the chunks cover %s bytes, but the file is %s bytes",
                       GroupDigits(covered).c_str(), GroupDigits(e.Len).c_str()));
    }
}

// Looks first at the copy's place in the blob, then at its contents. blobAt carries the end of the
// last copy from file to file: at 100, a copy of 18 bytes belongs at offset 100 and moves it to
// 118. A file without a copy leaves it as it is.
void Verifier::CheckCopy(const FileEntry& e, const std::string& raw, const LazyShownName& name,
                         bool chunksInOrder, uint64_t* blobAt) {
    const Header& h = Pkg.Head();
    const CopyKind kind = CopyKindOf(raw);
    bool readable = false;
    // Without a copy, readable stays false and CompareCopy goes by the length alone, which is
    // enough to tell of a file that should have a copy.
    if (e.HeaderLen == 0) {
        if (e.HeaderOffset != 0) {
            Log.Add(Problem::Blob, name,
                    Format("HeaderOffset is %u, but the file has no header copy (HeaderLen 0)",
                           e.HeaderOffset));
        }
    } else {
        if (kind == CopyKind::None) {
            Log.Add(
                Problem::Blob, name,
                Format("it has a header copy of %s bytes, but only .WAV and .QDR files have one",
                       GroupDigits(e.HeaderLen).c_str()));
        }
        const bool inPlace = e.HeaderOffset == *blobAt;
        if (!inPlace) {
            Log.Add(Problem::Blob, name,
                    Format("its header copy is at %u in the header blob, not %llu (right after "
                           "the copy before it)",
                           e.HeaderOffset, static_cast<ull>(*blobAt)));
        }
        // Follows the copy to where it says it ends, even when it is out of place, so that the
        // next one is measured from there.
        const uint64_t end = uint64_t{e.HeaderOffset} + e.HeaderLen;
        *blobAt = end;
        if (end > h.HeaderBlobSize) {
            Log.Add(Problem::Range, name,
                    Format("its header copy (%s bytes at %u) ends past the header blob's %s bytes",
                           GroupDigits(e.HeaderLen).c_str(), e.HeaderOffset,
                           GroupDigits(h.HeaderBlobSize).c_str()));
            return;
        }
        // The contents are looked at only for copies in their place inside
        // a blob inside the file, so that the blob is read at most once.
        readable = inPlace && uint64_t{h.HeaderBlobOffset} + h.HeaderBlobSize <= Pkg.Size();
    }
    // With chunks out of order the bytes may belong to another file, and overlapping entries could
    // have the same chunks read again and again.
    if (kind == CopyKind::None || !chunksInOrder) {
        return;
    }
    PackedFileBytes bytes(Pkg);
    std::string why;
    if (!bytes.Open(e, e.ChkIdx, &why)) {
        return; // the chunk checks report what is wrong
    }
    // The navigator that CompareCopy opens reads through reader and bytes, so both must live until
    // it returns.
    SourceReader reader(bytes);
    const BlobCopy copy{Copies, uint64_t{h.HeaderBlobOffset} + e.HeaderOffset, e.HeaderLen,
                        readable};
    const CopyComparison result = CompareCopy(
        kind, [&](Basefile& file) { file.AdoptSource(raw.c_str(), reader, bytes.Size()); },
        raw.c_str(), copy);
    switch (result.Result) {
    case CopyComparison::Outcome::Same:
        break;
    case CopyComparison::Outcome::Differs:
        Log.Add(Problem::Blob, name, result.What);
        break;
    case CopyComparison::Outcome::FileUnreadable:
        Log.Add(Problem::Read, name, "its data cannot be read");
        break;
    case CopyComparison::Outcome::BlobUnreadable:
        Log.Add(Problem::Read, name, "its header copy cannot be read");
        break;
    }
}

// Follows the packets through the data area, where each is due at the first multiple of 2048 at or
// after the end of the one before: after a packet of 4096..5000 the next is due at 6144. The file
// must end where one more packet would begin, so the fill after the last packet is part of the
// package.
void Verifier::CheckPackets() {
    if (!Pkg.Fits(Pkg.PacketTable())) {
        return;
    }
    const Header& h = Pkg.Head();
    const uint64_t size = Pkg.Size();
    OwnerCursor owners(Pkg, Codec);
    uint64_t expectedStart = Pkg.Expected().DataBase;
    for (uint32_t j = 0; j < h.PacketInfoCount; ++j) {
        PacketEntry p;
        if (!Pkg.ReadPacket(j, &p)) {
            Log.Add(Problem::Read, "", Format("the packet table cannot be read at entry %u", j));
            return;
        }
        // Chunk and packet numbers agree in a package as the packer makes it, so the packet's
        // number finds the owner. j only goes up, as the cursor needs.
        const std::string owner = owners.NameFor(j);
        // Alignment comes first, so that a start off the grid gets one line and not a second for
        // its place.
        if (p.PosStart % kAlignment != 0) {
            Log.Add(Problem::Packets, owner,
                    Format("packet %u starts at %u, not at a multiple of 2048", j, p.PosStart));
        } else if (p.PosStart != expectedStart) {
            Log.Add(Problem::Packets, owner,
                    Format("packet %u starts at %u, not %llu (%s)", j, p.PosStart,
                           static_cast<ull>(expectedStart),
                           j == 0 ? "the data area" : "after the packet before it"));
        }
        if (p.PosEnd < p.PosStart) {
            Log.Add(Problem::Packets, owner,
                    Format("packet %u ends at %u, before its start %u", j, p.PosEnd, p.PosStart));
        }
        if (p.PosEnd > size) {
            Log.Add(Problem::Range, owner,
                    Format("packet %u (%u..%u) ends past the end of the file (%s bytes)", j,
                           p.PosStart, p.PosEnd, GroupDigits(size).c_str()));
        }
        // A packet that ends before its start is taken as empty, so that the next place due does
        // not fall back behind that start.
        expectedStart = AlignUp(p.PosEnd > p.PosStart ? p.PosEnd : p.PosStart);
    }
    if (owners.ReadFailed()) {
        Log.Add(Problem::Read, "", "the file table cannot be read to name the files of packets");
    }
    if (expectedStart != size) {
        Log.Add(Problem::Packets, "",
                Format("the data area ends at %llu, but the file at %llu",
                       static_cast<ull>(expectedStart), static_cast<ull>(size)));
    }
}

namespace {

// The offset of the first byte other than zero among count bytes; count when
// there is none.
uint64_t FirstNonZero(const uint8_t* bytes, uint64_t count) {
    // Goes by single bytes to an address that is a multiple of 8, then by 32 bytes at a time, then
    // by single bytes again. The middle loop finds only the group, the last one the byte: with
    // aligned bytes and the first non-zero at 70, the groups at 0 and 32 pass, the one at 64 stops
    // the loop, and the tail steps from 64 to 70.
    uint64_t at = 0;
    while (at < count && (reinterpret_cast<uintptr_t>(bytes + at) & 7) != 0) {
        if (bytes[at] != 0) {
            return at;
        }
        ++at;
    }
    for (; at + 32 <= count; at += 32) {
        uint64_t words[4];
        // Copied rather than read through a cast pointer, which the aliasing rules of C++ do not
        // allow.
        std::memcpy(words, bytes + at, sizeof words);
        if ((words[0] | words[1] | words[2] | words[3]) != 0) {
            break;
        }
    }
    while (at < count && bytes[at] == 0) {
        ++at;
    }
    return at;
}

} // namespace

// Reads the package once from start to end, with the walk over the fill keeping step with the
// blocks, as both only go up. False means that the block could not be allocated; a read that fails
// is told in the log and still gives true.
bool Verifier::CheckData(PassReader* reader) {
    const uint64_t size = Pkg.Size();
    // The 1 added for a small package keeps the capacity above zero when the package is empty.
    const uint32_t capacity = size < kDataBlock ? static_cast<uint32_t>(size) + 1 : kDataBlock;
    ByteBlock block = AllocateBlock(capacity);
    if (block == nullptr) {
        return false;
    }
    Bar.Begin("Verifying", size);
    FillRegions fill(Pkg, Codec);
    bool fillReported = false;
    WordXor words;
    for (uint64_t offset = 0; offset < size;) {
        const uint32_t n =
            static_cast<uint32_t>(size - offset < kDataBlock ? size - offset : kDataBlock);
        if (!Pkg.Source().ReadAt(offset, block.get(), n)) {
            Log.Add(Problem::Read, "",
                    Format("the package cannot be read at offset %llu", static_cast<ull>(offset)));
            // Leaves before the checksum is judged, as the XOR of a part of the file says nothing
            // about the whole.
            return true;
        }
        words.Add(block.get(), n);
        const uint64_t blockEnd = offset + n;
        // Takes the stretches that begin before the block's end and cuts each to the block: in the
        // block 0..1048576, the fill 5000..6144 has its bytes 5000 to 6143 looked at.
        while (fill.Valid && fill.Start < blockEnd) {
            uint64_t from = fill.Start > offset ? fill.Start : offset;
            uint64_t to = fill.End < blockEnd ? fill.End : blockEnd;
            // Most of a package of small files is fill: find its first byte
            // other than zero a word at a time.
            const uint64_t nonZero =
                fillReported ? to : from + FirstNonZero(block.get() + (from - offset), to - from);
            // nonZero equals to when the stretch holds only zeros here or has been told already,
            // and the loop then does nothing. Otherwise the first such byte is told, once for the
            // stretch.
            for (uint64_t at = nonZero; at < to && !fillReported; ++at) {
                if (block[at - offset] != 0) {
                    std::string where = fill.Packet < 0
                                            ? std::string("the fill before the data area")
                                            : Format("the fill after packet %lld",
                                                     static_cast<long long>(fill.Packet));
                    Log.Add(Problem::Fill, fill.Owner(),
                            Format("%s holds a byte other than zero at %llu", where.c_str(),
                                   static_cast<ull>(at)));
                    fillReported = true;
                }
            }
            // A stretch that goes on past the block stays current, and fillReported with it, so
            // that the next block looks at the rest without a second line.
            if (fill.End > blockEnd) {
                break;
            }
            fill.Advance();
            fillReported = false;
        }
        // The buffer is filled anew for the next block, so the reader can use these bytes only
        // during the call.
        if (reader != nullptr) {
            reader->Block(offset, block.get(), n);
        }
        Bar.Advance(n);
        offset = blockEnd;
    }
    // The walk over the fill stops where a table cannot be read; without this line the fill beyond
    // it would go unchecked in silence.
    if (fill.ReadFailed()) {
        Log.Add(Problem::Read, "", "the tables cannot be read to find the fill between packets");
    }
    // The Checksum field is itself among the words summed, so an intact package gives 0: if the
    // other words XOR to 12, the field holds 12, and 12 XOR 12 is 0.
    const uint32_t sum = words.Value();
    if (sum != 0) {
        Log.Add(Problem::Checksum, "",
                Format("the XOR of the file's 32-bit words is 0x%08X, not 0 (Checksum holds "
                       "0x%08X)",
                       sum, Pkg.Head().Checksum));
    }
    return true;
}

} // namespace qdx
