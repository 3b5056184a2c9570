/*
 * Carries out the commands on a package and turns their outcomes into exit statuses. The Run
 * functions open the package by path through WithSource and pass the byte source on to the
 * matching Of function, which does the work without knowing where the bytes come from. A Package
 * must be opened successfully before its header is used, and list and cat also check the place of
 * the file table before they read entries. Results go to io.Out and errors through Error to
 * io.Err, so the bytes that cat writes are not mixed with messages.
 */
#include "qdx/Commands.h"

#include "fileio/ByteOrder.h"
#include "platform/Platform.h"
#include "qdx/ExitStatus.h"
#include "qdx/FileSource.h"
#include "qdx/FolderCheck.h"
#include "qdx/Package.h"
#include "qdx/PackageName.h"
#include "qdx/PackedFile.h"
#include "qdx/SealCheck.h"
#include "qdx/TextFormat.h"
#include "qdx/Verifier.h"

#include <new>

namespace qdx {

namespace {

using ull = unsigned long long;

// 256 * 1024 = 262,144 bytes, the most that cat reads and writes in one step.
constexpr uint32_t kCopyBlock = 256u << 10;

// The progress bar is cleared first so that the message does not land on a half-drawn line. Bar
// may be null here.
void Error(Console& io, const std::string& text) {
    if (io.Bar != nullptr) {
        io.Bar->Clear();
    }
    std::fprintf(io.Err, "Olvex_qdx: %s\n", text.c_str());
}

// Opens the header of a package; on failure tells why and gives the status.
int OpenHeader(Package& package, const std::string& shown, Console& io) {
    // ReadFailed leaves the switch for the general message at the end, so no path falls out
    // without a status.
    switch (package.Open()) {
    case Package::OpenResult::Ok:
        return kStatusOk;
    case Package::OpenResult::TooShort:
        Error(io,
              Format("%s is not a package: it is %llu bytes, shorter than a package header (%u)",
                     shown.c_str(), static_cast<ull>(package.Size()), kHeaderSize));
        return kStatusUnreadable;
    case Package::OpenResult::ReadFailed:
        break;
    }
    Error(io, shown + " cannot be read");
    return kStatusUnreadable;
}

// The header, and a file table that lies inside the file, as list, cat and
// extract need them.
int OpenWithTable(Package& package, const std::string& shown, Console& io) {
    int status = OpenHeader(package, shown, io);
    if (status != kStatusOk) {
        return status;
    }
    const TablePlace table = package.FileTable();
    // A package cut short can have a sound header and a table that points past its end. Checking
    // once here gives one clear message before any entry is read. InfoOf uses OpenHeader alone, so
    // it can still describe such a package.
    if (!package.Fits(table)) {
        Error(io, Format("%s cannot be read: its file table (%u entries at %llu) ends past the end "
                         "of the file (%llu bytes)",
                         shown.c_str(), table.Count, static_cast<ull>(table.Offset),
                         static_cast<ull>(package.Size())));
        return kStatusUnreadable;
    }
    return kStatusOk;
}

// The XOR of all 32-bit words of the source; false when it cannot be read.
bool XorOfWords(ByteSource& source, uint32_t* sum) {
    // The block size must stay a multiple of 4: words are formed within a block, so otherwise one
    // that straddles two blocks would be split and padded in the middle of the file.
    constexpr uint32_t kBlock = 1u << 20;
    const uint64_t size = source.Size();
    // A small source gets a buffer of its own size plus one byte, so an empty source still
    // allocates 1 byte, skips the loop and yields a sum of 0. From 1 MiB upwards the buffer is one
    // full block.
    const uint32_t capacity = size < kBlock ? static_cast<uint32_t>(size) + 1 : kBlock;
    uint8_t* block = new (std::nothrow) uint8_t[capacity];
    if (block == nullptr) {
        return false;
    }
    *sum = 0;
    bool ok = true;
    for (uint64_t at = 0; at < size && ok;) {
        // The comparison is done in 64 bits and the result is at most kBlock, so the cast loses
        // nothing.
        uint32_t n = static_cast<uint32_t>(size - at < kBlock ? size - at : kBlock);
        ok = source.ReadAt(at, block, n);
        // A failed read leaves the block's content unusable, so ok is tested here before any word
        // is added. The same flag then ends the outer loop.
        for (uint32_t k = 0; ok && k < n; k += 4) {
            // A last word with fewer than 4 bytes is filled up with zeros. For a source of 10
            // bytes, k takes 0, 4 and 8, and the third word holds bytes 8 and 9 followed by two
            // zeros.
            uint8_t word[4] = {0, 0, 0, 0};
            for (uint32_t b = 0; b < 4 && k + b < n; ++b) {
                word[b] = block[k + b];
            }
            *sum ^= GetLE32(word);
        }
        at += n;
    }
    delete[] block;
    return ok;
}

// Gives an empty string when the value is right, so callers can append the result to their line
// without a test.
std::string Expecting(uint32_t value, uint32_t expected) {
    return value == expected ? std::string() : Format(" (expected 0x%08X)", expected);
}

// The source lives on this function's stack, so the command must finish with it before returning
// and must not keep a reference. The command's result becomes the exit status unchanged.
template <typename Command> int WithSource(const std::string& package, Console& io, Command run) {
    FileSource file;
    if (!file.Open(package.c_str())) {
        Error(io, package + " cannot be opened");
        return kStatusUnreadable;
    }
    return run(file);
}

} // namespace

// Describes the header without judging the package: wrong values are pointed out in the text, yet
// the status is kStatusOk once the header has been read. Even a checksum that cannot be computed
// is only reported on its line.
int InfoOf(ByteSource& source, const std::string& shown, Console& io) {
    Package package(source);
    int status = OpenHeader(package, shown, io);
    if (status != kStatusOk) {
        return status;
    }
    const Header& h = package.Head();
    const Layout& layout = package.Expected();
    FILE* out = io.Out;
    std::fprintf(out, "Package:         %s\n", shown.c_str());
    std::fprintf(out, "Length:          %llu bytes\n", static_cast<ull>(package.Size()));
    std::fprintf(out, "FormatId:        0x%08X%s\n", h.FormatId,
                 Expecting(h.FormatId, kFormatId).c_str());
    std::fprintf(out, "Magic:           0x%08X%s\n", h.Magic, Expecting(h.Magic, kMagic).c_str());
    VersionParts v = SplitVersion(h.Version);
    std::fprintf(out, "Version:         %u.%u.%u.%u (%u)\n", v.P1, v.P2, v.P3, v.P4, h.Version);
    std::fprintf(out, "Campaign code:   %s\n", io.Codec->Show(h.CampaignCode, 2).c_str());
    std::fprintf(out, "Files:           %u (file table at %u)\n", h.FileInfoCount,
                 h.FileInfoOffset);
    std::fprintf(out, "Chunks:          %u (chunk table at %u)\n", h.ChunkInfoCount,
                 h.ChunkInfoOffset);
    std::fprintf(out, "Packets:         %u (packet table at %u)\n", h.PacketInfoCount,
                 h.PacketInfoOffset);
    if (h.HeaderBlobSize == 0) {
        std::fprintf(out, "Header blob:     none (offset %u)\n", h.HeaderBlobOffset);
    } else {
        std::fprintf(out, "Header blob:     %u bytes at %u\n", h.HeaderBlobSize,
                     h.HeaderBlobOffset);
    }
    std::fprintf(out, "Data area:       at %llu\n", static_cast<ull>(layout.DataBase));
    // FileLength has 32 bits while the real size has 64, so a file of 4 GiB or more can never
    // match. The temporary string from Format lives until the end of the whole fprintf call, which
    // keeps its c_str valid.
    std::fprintf(
        out, "FileLength:      %u%s\n", h.FileLength,
        h.FileLength == package.Size()
            ? " (the file's length)"
            : Format(" (the file is %llu bytes)", static_cast<ull>(package.Size())).c_str());
    uint32_t sum = 0;
    // The sum runs over the whole file, the stored checksum included, so the test is for zero and
    // not for equality with h.Checksum.
    if (!XorOfWords(source, &sum)) {
        std::fprintf(out, "Checksum:        0x%08X (cannot be checked: the file cannot be read)\n",
                     h.Checksum);
    } else if (sum == 0) {
        std::fprintf(out, "Checksum:        0x%08X (holds)\n", h.Checksum);
    } else {
        std::fprintf(out, "Checksum:        0x%08X (does not hold: the words XOR to 0x%08X)\n",
                     h.Checksum, sum);
    }
    // The range is tested first so that SealWidthHolds is not called with a width above the limit.
    if (h.SealWidth > kMaxSealWidth) {
        std::fprintf(out, "Seal width:      %u (above 31)\n", h.SealWidth);
    } else {
        std::fprintf(out, "Seal width:      %u%s\n", h.SealWidth,
                     SealWidthHolds(h.Seal, h.SealWidth) ? ""
                                                         : " (the seal's value does not match)");
    }
    uint32_t signature = SealSignatureOf(h.Seal);
    if (signature == kSealSignature) {
        std::fprintf(out, "Seal signature:  present\n");
    } else {
        std::fprintf(out, "Seal signature:  absent (0x%08X where 0x%08X belongs)\n", signature,
                     kSealSignature);
    }
    // Header fields that have one fixed expected value. BranchOffset is the exception among the
    // zeros: it is expected to equal the header size.
    const struct {
        const char* Name;
        uint32_t Value;
        uint32_t Expected;
    } others[] = {
        {"RegionCount", h.RegionCount, 0},
        {"Reserved", h.Reserved, 0},
        {"TriggerCount", h.TriggerCount, 0},
        {"BranchOffset", h.BranchOffset, kHeaderSize},
        {"BranchCount", h.BranchCount, 0},
        {"ExtraOffset", h.ExtraOffset, 0},
        {"ExtraSize", h.ExtraSize, 0},
        {"ExtraCount", h.ExtraCount, 0},
        {"StringListOffset", h.StringListOffset, 0},
        {"StringListSize", h.StringListSize, 0},
        {"StringCount", h.StringCount, 0},
    };
    std::string unusual;
    for (const auto& field : others) {
        if (field.Value != field.Expected) {
            // Collects the deviating fields on one line, with a comma before all but the first. A
            // RegionCount of 3 and an ExtraSize of 8 give "RegionCount 3, ExtraSize 8".
            unusual += Format("%s%s %u", unusual.empty() ? "" : ", ", field.Name, field.Value);
        }
    }
    std::fprintf(out, "Unused fields:   %s\n",
                 unusual.empty() ? "as they should be" : unusual.c_str());
    return kStatusOk;
}

// Prints while it reads, so a read error at a later entry leaves the earlier lines already
// written. Faulty chunk and packet references are noted in the listing and do not change the
// status.
int ListOf(ByteSource& source, const std::string& shown, bool chunks, Console& io) {
    Package package(source);
    int status = OpenWithTable(package, shown, io);
    if (status != kStatusOk) {
        return status;
    }
    const Header& h = package.Head();
    FILE* out = io.Out;
    std::fprintf(out, "%10s  %-10s  %6s  %6s  %s\n", "LENGTH", "HASH", "CHUNKS", "HEADER", "NAME");
    uint64_t total = 0;
    // One past the highest chunk listed so far, in 64 bits so that adding 1 to the largest index
    // cannot wrap to 0.
    uint64_t walkedTo = 0;
    for (uint32_t i = 0; i < h.FileInfoCount; ++i) {
        FileEntry e;
        if (!package.ReadFile(i, &e)) {
            Error(io, Format("%s cannot be read at file-table entry %u", shown.c_str(), i));
            return kStatusUnreadable;
        }
        total += e.Len;
        // The name field need not contain a closing zero, so its length comes from the parser and
        // not from strlen. An unterminated name is still shown, with a remark.
        NameField field = ParseNameField(e.Name, kNameFieldSize);
        std::string name = io.Codec->Show(e.Name, field.Length);
        if (!field.Terminated) {
            name += " (no terminating zero)";
        }
        std::fprintf(out, "%10u  0x%08X  %6u  %6u  %s\n", e.Len, e.HashId, e.ChkCnt, e.HeaderLen,
                     name.c_str());
        if (!chunks || e.ChkCnt == 0) {
            continue;
        }
        // A chunk belongs to one file: ranges that go back are not listed
        // again, so that the listing stays as long as the tables.
        if (e.ChkIdx < walkedTo) {
            std::fprintf(out, "%12s chunks %u..%llu: listed with an earlier file\n", "", e.ChkIdx,
                         static_cast<ull>(uint64_t{e.ChkIdx} + e.ChkCnt - 1));
            continue;
        }
        for (uint32_t k = 0; k < e.ChkCnt; ++k) {
            // Widened before the addition, as an index and a count from a damaged file could wrap
            // in 32 bits and point back into the table.
            const uint64_t j = uint64_t{e.ChkIdx} + k;
            ChunkEntry c;
            if (j >= h.ChunkInfoCount || !package.ReadChunk(static_cast<uint32_t>(j), &c)) {
                std::fprintf(out, "%12s chunk %llu: outside the chunk table\n", "",
                             static_cast<ull>(j));
                // Indexes only rise, so those after this one would be outside too. Stopping keeps
                // a damaged ChkCnt of several billion from producing as many lines.
                break;
            }
            walkedTo = j + 1;
            PacketEntry p;
            // The index is checked against the packet count before the read. A bad packet
            // reference does not end the loop, since the next chunk may name a good one.
            if (c.PktIdx < h.PacketInfoCount && package.ReadPacket(c.PktIdx, &p)) {
                std::fprintf(out, "%12s chunk %llu: bytes %u..%u, packet %u at %u..%u\n", "",
                             static_cast<ull>(j), c.FileStart, c.FileEnd, c.PktIdx, p.PosStart,
                             p.PosEnd);
            } else {
                std::fprintf(out,
                             "%12s chunk %llu: bytes %u..%u, packet %u outside the packet table\n",
                             "", static_cast<ull>(j), c.FileStart, c.FileEnd, c.PktIdx);
            }
        }
    }
    std::fprintf(out, "%u file%s, %llu bytes\n", h.FileInfoCount, h.FileInfoCount == 1 ? "" : "s",
                 static_cast<ull>(total));
    return kStatusOk;
}

// Unlike the other commands it needs io.Bar to be set, as the checks take it by reference.
// Problems found are gathered in the log, while errors that prevent the check end it at once with
// their own status.
int VerifyOf(ByteSource& source, const std::string& shown, const VerifyOptions& options,
             Console& io) {
    Package package(source);
    ProblemLog log(io.Out, io.Bar);
    switch (package.Open()) {
    case Package::OpenResult::Ok:
        break;
    case Package::OpenResult::TooShort:
        // A file too short for a header counts as a finding of the check, so it gives
        // kStatusProblems here, where OpenHeader gives kStatusUnreadable to the other commands.
        log.Add(Problem::Size, "",
                Format("the file is %llu bytes, shorter than a package header (%u)",
                       static_cast<ull>(package.Size()), kHeaderSize));
        std::fprintf(io.Out, "FAILED: %s: 1 problem\n", shown.c_str());
        return kStatusProblems;
    case Package::OpenResult::ReadFailed:
        Error(io, shown + " cannot be read");
        return kStatusUnreadable;
    }
    const bool withFolder = !options.GameFolder.empty();
    // Tested before the verifier runs, so that a mistyped folder is reported at once and not after
    // the whole package has been checked.
    if (withFolder && !plat::FolderExists(options.GameFolder.c_str())) {
        Error(io, "the game folder " + options.GameFolder + " cannot be read");
        return kStatusNoGameFolder;
    }
    Verifier verifier(package, log, *io.Codec, *io.Bar);
    if (!verifier.Run(withFolder)) {
        Error(io, "memory ran out");
        return kStatusNoMemory;
    }
    if (withFolder) {
        FolderCheck folder(package, log, *io.Codec, *io.Bar);
        if (!folder.Run(options.GameFolder, options.Campaign)) {
            Error(io, "memory ran out");
            return kStatusNoMemory;
        }
        // Run returns false only for lack of memory as handled here; a folder that could not be
        // read fully is asked for separately. Without this test an incomplete comparison could end
        // in the OK line.
        if (!folder.Complete()) {
            Error(io, "the game folder " + options.GameFolder + " cannot be read");
            return kStatusNoGameFolder;
        }
    }
    // The bar is finished before the closing lines are printed, so that they do not mix with it.
    io.Bar->Finish();
    log.ReportHidden();
    const Header& h = package.Head();
    if (log.Total() == 0) {
        std::fprintf(io.Out, "OK: %s: %u file%s, %u chunk%s, %llu bytes%s\n", shown.c_str(),
                     h.FileInfoCount, h.FileInfoCount == 1 ? "" : "s", h.ChunkInfoCount,
                     h.ChunkInfoCount == 1 ? "" : "s", static_cast<ull>(package.Size()),
                     withFolder ? (", as in the game folder '" + options.GameFolder + "'").c_str()
                                : "");
        return kStatusOk;
    }
    std::fprintf(io.Out, "FAILED: %s: %llu problem%s\n", shown.c_str(),
                 static_cast<ull>(log.Total()), log.Total() == 1 ? "" : "s");
    // A read problem outranks the others: part of the package could not be examined, so the status
    // says unreadable even when other problems were found as well.
    return log.CountOf(Problem::Read) > 0 ? kStatusUnreadable : kStatusProblems;
}

// Writes the first entry whose name matches; a later entry with the same key is not reached. Bytes
// go out as they are read, so an error midway leaves part of the file on the output.
int CatOf(ByteSource& source, const std::string& shown, const std::string& name, Console& io) {
    Package package(source);
    int status = OpenWithTable(package, shown, io);
    if (status != kStatusOk) {
        return status;
    }
    // Both sides go through MatchKey, and the stored name first through Show, so the user can type
    // the name as list displays it.
    const std::string wanted = MatchKey(name);
    uint64_t firstChunk = 0;
    for (uint32_t i = 0; i < package.Head().FileInfoCount; ++i) {
        FileEntry e;
        if (!package.ReadFile(i, &e)) {
            Error(io, Format("%s cannot be read at file-table entry %u", shown.c_str(), i));
            return kStatusUnreadable;
        }
        NameField field = ParseNameField(e.Name, kNameFieldSize);
        if (!field.Terminated || MatchKey(io.Codec->Show(e.Name, field.Length)) != wanted) {
            // Adds up the chunk counts of the entries passed over. With counts 2 and 3 before the
            // match, firstChunk is 5. Unterminated names are skipped but must still be counted, or
            // the sum for later files would be too low.
            firstChunk += e.ChkCnt;
            continue;
        }
        PackedFile file(package);
        std::string why;
        if (!file.Open(e, firstChunk, &why)) {
            Error(io, Format("%s cannot be read from %s: %s", name.c_str(), shown.c_str(),
                             why.c_str()));
            return kStatusUnreadable;
        }
        uint8_t* block = new (std::nothrow) uint8_t[kCopyBlock];
        if (block == nullptr) {
            Error(io, "memory ran out");
            return kStatusNoMemory;
        }
        for (;;) {
            int64_t n = file.Read(block, kCopyBlock);
            if (n < 0) {
                delete[] block;
                Error(io, shown + " cannot be read");
                return kStatusUnreadable;
            }
            // Zero marks the end of the file. An empty file arrives here on the first turn and
            // succeeds without output.
            if (n == 0) {
                break;
            }
            if (plat::WriteStream(io.Out, block, static_cast<size_t>(n)) !=
                static_cast<size_t>(n)) {
                delete[] block;
                Error(io, "the standard output cannot be written");
                return kStatusCannotWrite;
            }
        }
        delete[] block;
        // The stream may still hold bytes in its buffer, so a full disk or a closed pipe can show
        // up only now. Without the flush such a loss would be reported as success.
        if (plat::FlushStream(io.Out) != 0) {
            Error(io, "the standard output cannot be written");
            return kStatusCannotWrite;
        }
        return kStatusOk;
    }
    Error(io, name + " is not in " + shown);
    return kStatusProblems;
}

// The lambda captures by reference, which holds because WithSource calls it before returning.
int RunInfo(const std::string& package, Console& io) {
    return WithSource(package, io, [&](ByteSource& s) { return InfoOf(s, package, io); });
}

int RunList(const std::string& package, bool chunks, Console& io) {
    return WithSource(package, io, [&](ByteSource& s) { return ListOf(s, package, chunks, io); });
}

int RunVerify(const std::string& package, const VerifyOptions& options, Console& io) {
    return WithSource(package, io,
                      [&](ByteSource& s) { return VerifyOf(s, package, options, io); });
}

int RunExtract(const std::string& package, const ExtractOptions& options, Console& io) {
    return WithSource(package, io,
                      [&](ByteSource& s) { return ExtractOf(s, package, options, io); });
}

int RunCat(const std::string& package, const std::string& name, Console& io) {
    return WithSource(package, io, [&](ByteSource& s) { return CatOf(s, package, name, io); });
}

} // namespace qdx
