// The layout writer: lays the staged chunks out as the package's data area,
// then writes the header, the tables and the header blob, and appends the
// data area to the package. This file holds the order of the steps and the
// package header; each other part has its own file (see LayoutWriter.h).
#include "builder/LayoutWriter.h"

#include "builder/PackageBuilder.h"
#include "builder/StreamCopy.h"
#include "console/ConsolePrint.h"
#include "platform/Files.h"

namespace {

// Writes the header as it stands at the start of the package.
void WriteHeaderAtStart(LayoutState& layout) {
    BuildIO& io = layout.Io;
    uint8_t bytes[kHeaderSize];
    EncodePackageHeader(layout.Header, bytes);
    io.WriteExact(io.PackageFile, bytes, kHeaderSize, io.PackagePath);
}

// A placeholder header; the complete one overwrites it once the tables are
// known. It is the package's first write: from here on the package's stream
// gets its writes in blocks (see StreamCopy.h) and keeps no buffer.
void WritePlaceholderHeader(LayoutState& layout, uint32_t version) {
    Unbuffer(layout.Io.PackageFile);
    layout.Header = PackageHeader{};
    layout.Header.FormatId = kFormatId;
    layout.Header.Magic = kPackageMagic;
    layout.Header.Version = version;
    WriteHeaderAtStart(layout);
}

// The complete header over the placeholder, then the fill from the end of
// the tables and the blob up to the data-area base.
void WriteFinalHeader(LayoutState& layout, const char* code) {
    BuildIO& io = layout.Io;
    PackageHeader& header = layout.Header;
    header.CampaignCode[0] = static_cast<uint8_t>(code[0]);
    header.CampaignCode[1] = static_cast<uint8_t>(code[1]);
    header.CampaignCode[2] = 0;
    header.CampaignCode[3] = 0;
    if (!plat::SeekStream(io.PackageFile, 0)) {
        io.FailWrite(io.PackagePath);
    }
    WriteHeaderAtStart(layout);
    if (!plat::SeekStreamEnd(io.PackageFile)) {
        io.FailWrite(io.PackagePath);
    }
    io.WriteFill(io.PackageFile, static_cast<size_t>(layout.Plan.DataBase - layout.Plan.TablesEnd),
                 io.PackagePath);
}

// Measures the complete package, reports its length and closes it.
uint32_t FinishPackage(LayoutState& layout) {
    BuildIO& io = layout.Io;
    if (plat::FlushStream(io.PackageFile) != 0) {
        io.FailWrite(io.PackagePath);
    }
    const uint32_t length = static_cast<uint32_t>(io.PositionOf(io.PackageFile, io.PackagePath));
    ConsolePrint(1, OLVEX_HERE, "Length of campaign file '%s' = %u.", io.PackagePath,
                 static_cast<unsigned>(length));
    io.CloseWritten(io.PackageFile, io.PackagePath);
    return length;
}

} // namespace

void PackageBuilder::WriteLayout() {
    ConsolePrint(1, OLVEX_HERE, " ");
    ConsolePrint(1, OLVEX_HERE, "Writing campaign file '%s'...", Io.PackagePath);

    LayoutState layout(Io, Records, FileList, Header, Alignment,
                       PlanLayout(FileList, ChunkSize, Alignment));
    // The file operations run in this order, which decides the file that a
    // failure on a full disk names: the layout file, for one, is closed only
    // after the header copies have been written.
    OpenDataArea(layout);
    WritePlaceholderHeader(layout, VersionNumber);
    WriteDataArea(layout);
    OpenHeaderCopies(layout);
    BuildTables(layout);
    WriteHeaderCopies(layout);
    CloseDataArea(layout);
    WriteTables(layout);
    WriteHeaderBlob(layout);
    WriteFinalHeader(layout, Code);
    AppendDataArea(layout);
    PackageLength = FinishPackage(layout);
    DataAreaWords = KnownTail{layout.Plan.DataBase, layout.DataXor};
}
