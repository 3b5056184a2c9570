#include "qdx/inspect/ListCommand.h"

#include "qdx/common/ExitStatus.h"
#include "qdx/common/NameCodec.h"
#include "qdx/common/TextFormat.h"
#include "qdx/inspect/ListJson.h"
#include "qdx/reader/NameSelect.h"
#include "qdx/reader/PackageName.h"
#include "qdx/reader/PackageOpen.h"

namespace qdx {

namespace {

using ull = unsigned long long;

} // namespace

int ListOf(ByteSource& source, const std::string& shown, bool chunks,
           const std::vector<std::string>& names, Console& io) {
    Package package(source);
    int status = OpenPackage(package, shown, Reading::HeaderAndFileTable, io);
    if (status != kStatusOk) {
        return status;
    }
    const Header& h = package.Head();
    FILE* out = io.Out;
    std::fprintf(out, "%10s  %-10s  %6s  %6s  %s\n", "LENGTH", "HASH", "CHUNKS", "HEADER", "NAME");
    uint64_t total = 0;
    uint32_t listed = 0;
    uint64_t walkedTo = 0;
    std::vector<bool> found(names.size(), false);
    for (uint32_t i = 0; i < h.FileInfoCount; ++i) {
        FileEntry e;
        if (!ReadEntry(package, i, shown, &e, io)) {
            return kStatusUnreadable;
        }
        NameField field = ParseNameField(e.Name, kNameFieldSize);
        std::string name = io.Codec->Show(e.Name, field.Length);
        if (!SelectedByAny(names, name, found)) {
            continue;
        }
        ++listed;
        total += e.Len;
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
            const uint64_t j = uint64_t{e.ChkIdx} + k;
            ChunkEntry c;
            if (j >= h.ChunkInfoCount || !package.ReadChunk(static_cast<uint32_t>(j), &c)) {
                std::fprintf(out, "%12s chunk %llu: outside the chunk table\n", "",
                             static_cast<ull>(j));
                break;
            }
            walkedTo = j + 1;
            PacketEntry p;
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
    uint32_t missing = 0;
    for (size_t k = 0; k < names.size(); ++k) {
        if (!found[k]) {
            ++missing;
            std::fprintf(out, "not in the package: %s\n", names[k].c_str());
        }
    }
    std::fprintf(out, "%u file%s, %llu bytes%s\n", listed, listed == 1 ? "" : "s",
                 static_cast<ull>(total),
                 missing > 0 ? Format(", %u not in the package", missing).c_str() : "");
    return missing > 0 ? kStatusProblems : kStatusOk;
}

int RunList(const Arguments& args, Console& io) {
    return WithPackageFile(args.Package, io, [&](ByteSource& s) {
        return args.AsJson ? ListJsonOf(s, args.Package, args.Chunks, args.Names, io)
                           : ListOf(s, args.Package, args.Chunks, args.Names, io);
    });
}

} // namespace qdx
