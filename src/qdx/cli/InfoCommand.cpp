/*
 * Prints a package's header for a reader, one labelled line per field or group of fields. RunInfo
 * opens the file and hands its byte source to InfoOf, which has the header read and then judges
 * the values it holds. Odd values are remarked on in their own lines and leave the status at ok;
 * the failure that changes it is a package that OpenPackage does not accept.
 */
#include "qdx/cli/InfoCommand.h"

#include "qdx/common/ExitStatus.h"
#include "qdx/common/NameCodec.h"
#include "qdx/common/TextFormat.h"
#include "qdx/reader/Checksum.h"
#include "qdx/reader/PackageOpen.h"
#include "qdx/reader/SealCheck.h"

namespace qdx {

namespace {

using ull = unsigned long long;

// Empty when the two agree, so callers can append it unconditionally: 0x00000001 against
// 0x0001000F gives " (expected 0x0001000F)", a match adds nothing.
std::string Expecting(uint32_t value, uint32_t expected) {
    return value == expected ? std::string() : Format(" (expected 0x%08X)", expected);
}

} // namespace

// Nothing goes to Out from here until OpenPackage has succeeded, so a refused package leaves no
// half-printed listing.
int InfoOf(ByteSource& source, const std::string& shown, Console& io) {
    Package package(source);
    int status = OpenPackage(package, shown, Reading::Header, io);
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
    // The size alone decides whether there is a blob; the offset is still shown when the size is
    // 0.
    if (h.HeaderBlobSize == 0) {
        std::fprintf(out, "Header blob:     none (offset %u)\n", h.HeaderBlobOffset);
    } else {
        std::fprintf(out, "Header blob:     %u bytes at %u\n", h.HeaderBlobSize,
                     h.HeaderBlobOffset);
    }
    std::fprintf(out, "Data area:       at %llu\n", static_cast<ull>(layout.DataBase));
    // The text that Format returns is a temporary, which lives until the fprintf call ends; keep
    // its c_str() inside this one statement.
    std::fprintf(
        out, "FileLength:      %u%s\n", h.FileLength,
        h.FileLength == package.Size()
            ? " (the file's length)"
            : Format(" (the file is %llu bytes)", static_cast<ull>(package.Size())).c_str());
    // The XOR of the words has to come out as 0, so the result is itself the verdict and is not
    // compared with h.Checksum. A failed read is told in this line, and the fields after it are
    // still printed.
    uint32_t sum = 0;
    if (!XorOfWords(source, &sum)) {
        std::fprintf(out, "Checksum:        0x%08X (cannot be checked: the file cannot be read)\n",
                     h.Checksum);
    } else if (sum == 0) {
        std::fprintf(out, "Checksum:        0x%08X (holds)\n", h.Checksum);
    } else {
        std::fprintf(out, "Checksum:        0x%08X (does not hold: the words XOR to 0x%08X)\n",
                     h.Checksum, sum);
    }
    // SealWidthHolds is asked only about widths up to kMaxSealWidth; a larger one is just shown.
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
    // Printed in this order when they differ. BranchOffset is the one field whose usual value is
    // not 0, but kHeaderSize.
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
    // With RegionCount 2 and ExtraSize 16 this becomes "RegionCount 2, ExtraSize 16"; still empty
    // after the loop, it means that no field differs.
    std::string unusual;
    for (const auto& field : others) {
        if (field.Value != field.Expected) {
            unusual += Format("%s%s %u", unusual.empty() ? "" : ", ", field.Name, field.Value);
        }
    }
    std::fprintf(out, "Unused fields:   %s\n",
                 unusual.empty() ? "as they should be" : unusual.c_str());
    return kStatusOk;
}

int RunInfo(const Arguments& args, Console& io) {
    return WithPackageFile(args.Package, io,
                           [&](ByteSource& s) { return InfoOf(s, args.Package, io); });
}

} // namespace qdx
