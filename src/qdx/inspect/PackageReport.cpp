/*
 * Turns an open package into an HTML page and decides where that page may be written. The file
 * table is read into a tree of bytes by folder, and what the files do not account for is added as
 * one records entry, so that the tree covers the package's own tables and fill too. Header facts
 * are gathered next, and tree and facts are rendered together. The paths are checked before the
 * package is opened, and the page is complete in memory before it is written.
 */
#include "qdx/inspect/PackageReport.h"

#include "platform/FileId.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/common/PageFile.h"
#include "qdx/common/TextFormat.h"
#include "qdx/inspect/ByteTree.h"
#include "qdx/inspect/HtmlReport.h"
#include "qdx/inspect/InfoCommand.h"
#include "qdx/reader/Package.h"
#include "qdx/reader/PackageName.h"

#include "platform/NameMatch.h"

namespace qdx {

// *html is assigned only after every read has succeeded, so a failing return leaves it as it was.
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
        // An entry with an empty name has no components to place it in the tree, so it stands at
        // the root under its index, such as "entry 7".
        if (field.Length == 0) {
            parts = {Format("entry %u", i)};
        }
        const uint64_t padding = PaddingOf(e.Len, kChunkBytes, kAlignment);
        // The header copy is counted among the file's bytes here, which is why the sum of the
        // copies is taken off the records below.
        tree.AddFile(parts, uint64_t{e.Len} + e.HeaderLen, e.HeaderLen, padding, KindOfName(raw));
        copies += e.HeaderLen;
        packets += e.Len + padding;
    }
    // The records: the header, the tables and what of the blob no file's
    // copy accounts for; then the fill up to the data area and whatever the
    // file holds past the packets.
    const Layout& layout = package.Expected();
    const uint64_t blobEnd = layout.TablesEnd + h.HeaderBlobSize;
    // With tables ending at 1000, a blob of 500 and copies of 450, the records own 1050 bytes. The
    // copies come from the entries and can sum to more than blobEnd; the unsigned difference would
    // then wrap, so it is held at 0.
    const uint64_t own = blobEnd > copies ? blobEnd - copies : 0;
    uint64_t fill = layout.DataBase - blobEnd;
    const uint64_t laidOut = layout.DataBase + packets;
    // With blobEnd 1500, a data area at 2048 and 10000 bytes of packets, the fill is 548, and a
    // package of 12100 bytes adds the 52 past 12048. A shorter package adds nothing.
    if (package.Size() > laidOut) {
        fill += package.Size() - laidOut;
    }
    tree.AddFile({kRecordsLabel}, own, 0, fill, FileKind::Records);

    HeaderFacts facts;
    if (!CollectHeaderFacts(package.Head(), package.Source(), &facts)) {
        io.Error(shown + " cannot be read");
        return kStatusUnreadable;
    }
    ReportPage page;
    page.Title = EscapeControls(shown);
    page.Kind = "Package report";
    page.FactsHeading = "Header";
    for (const FactRow& row : FactRows(facts, shown, *io.Codec, false)) {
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
    // The output is not touched until the page exists, so an unreadable package leaves an earlier
    // page there in place.
    const int status = PackageReportOf(source, shown, io, &html);
    if (status != kStatusOk) {
        return status;
    }
    return WritePage(output, html, io);
}

std::string DefaultReportPath(const std::string& package) {
    size_t name = package.size();
    while (name > 0 && !plat::IsSeparator(package[name - 1])) {
        --name;
    }
    const size_t dot = package.rfind('.');
    // Only a dot inside the file name and past its first character starts an extension:
    // "data.d/NW" gives "data.d/NW.html", and ".qdx" gives ".qdx.html".
    const size_t stem = dot != std::string::npos && dot > name ? dot : package.size();
    return package.substr(0, stem) + ".html";
}

int RunReport(const std::string& path, const std::string& given, Console& io) {
    // Without a name the page goes beside the package, and never over a
    // file: what is there was not named to be replaced.
    const std::string output = given.empty() ? DefaultReportPath(path) : given;
    plat::FileId page;
    if (given.empty() && ExistingFileId(output, &page)) {
        io.Error("the report " + output + " exists; give -o FILE to write it there or elsewhere");
        return kStatusCannotWrite;
    }
    // The page is never written over the package that it tells of.
    plat::FileId package;
    // The files' identities are compared, not the path texts, so another spelling of the package's
    // path is caught as well. An output that does not exist yet has no identity and passes.
    if (ExistingFileId(output, &page) && ExistingFileId(path, &package) && page == package) {
        io.Error("the report " + output + " would replace the package " + path);
        return kStatusCannotWrite;
    }
    return WithPackageFile(path, io,
                           [&](ByteSource& s) { return WritePackageReport(s, path, output, io); });
}

} // namespace qdx
