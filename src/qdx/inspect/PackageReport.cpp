#include "qdx/inspect/PackageReport.h"

#include "qdx/common/ExitStatus.h"
#include "qdx/common/TextFormat.h"
#include "qdx/common/Utf8Text.h"
#include "qdx/inspect/HtmlReport.h"
#include "qdx/reader/HeaderFacts.h"
#include "qdx/reader/PackageName.h"
#include "qdx/reader/PackageOpen.h"

namespace qdx {

const char* const kRecordsLabel = "(header, tables and fill)";

uint64_t PaddingOf(uint64_t length, uint64_t chunkSize, uint64_t alignment) {
    const auto padOf = [&](uint64_t bytes) { return (alignment - bytes % alignment) % alignment; };
    const uint64_t full = length / chunkSize;
    return full * padOf(chunkSize) + padOf(length % chunkSize);
}

std::vector<std::string> ShownComponents(NameCodec& codec, const std::string& raw) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t end = raw.find('\\', from);
        const std::string part =
            raw.substr(from, end == std::string::npos ? std::string::npos : end - from);
        parts.push_back(Utf8Of(codec.Show(part)));
        if (end == std::string::npos) {
            break;
        }
        from = end + 1;
    }
    return parts;
}

int PackageReportOf(ByteSource& source, const std::string& shown, Console& io, std::string* html) {
    Package package(source);
    const int status = OpenPackage(package, shown, Reading::HeaderAndFileTable, io);
    if (status != kStatusOk) {
        return status;
    }
    const Header& h = package.Head();
    ByteTree tree;
    uint64_t copies = 0;
    uint64_t packets = 0;
    for (uint32_t i = 0; i < h.FileInfoCount; ++i) {
        FileEntry e;
        if (!ReadEntry(package, i, shown, &e, io)) {
            return kStatusUnreadable;
        }
        const NameField field = ParseNameField(e.Name, kNameFieldSize);
        const std::string raw(reinterpret_cast<const char*>(e.Name), field.Length);
        std::vector<std::string> parts = ShownComponents(*io.Codec, raw);
        if (field.Length == 0) {
            parts = {Format("entry %u", i)};
        }
        const uint64_t padding = PaddingOf(e.Len, kChunkBytes, kAlignment);
        tree.AddFile(parts, uint64_t{e.Len} + e.HeaderLen, e.HeaderLen, padding, KindOfName(raw));
        copies += e.HeaderLen;
        packets += e.Len + padding;
    }
    // The records: the header, the tables and what of the blob no file's
    // copy accounts for; then the fill up to the data area and whatever the
    // file holds past the packets.
    const Layout& layout = package.Expected();
    const uint64_t blobEnd = layout.TablesEnd + h.HeaderBlobSize;
    const uint64_t own = blobEnd > copies ? blobEnd - copies : 0;
    uint64_t fill = layout.DataBase - blobEnd;
    const uint64_t laidOut = layout.DataBase + packets;
    if (package.Size() > laidOut) {
        fill += package.Size() - laidOut;
    }
    tree.AddFile({kRecordsLabel}, own, 0, fill, FileKind::Records);

    const HeaderFacts facts = CollectHeaderFacts(package);
    ReportPage page;
    page.Title = shown;
    page.Kind = "Package report";
    page.FactsHeading = "Header";
    for (const FactRow& row : FactRows(facts, shown, *io.Codec)) {
        page.Facts.emplace_back(row.Label, row.Value);
    }
    page.Alignment = kAlignment;
    page.Bytes = &tree;
    *html = RenderReport(page);
    return kStatusOk;
}

int WritePackageReport(ByteSource& source, const std::string& shown, const std::string& output,
                       Console& io) {
    std::string html;
    const int status = PackageReportOf(source, shown, io, &html);
    if (status != kStatusOk) {
        return status;
    }
    if (!WriteReportFile(output, html)) {
        io.Error("the report " + output + " cannot be written");
        return kStatusCannotWrite;
    }
    return kStatusOk;
}

} // namespace qdx
