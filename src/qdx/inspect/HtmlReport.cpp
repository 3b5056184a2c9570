/*
 * Builds the whole report in memory as one string. RenderReport makes a Page for a single Render
 * call, and the section methods append to the shared Out, so the order of the calls is the order
 * on the page. The style rules, the legend and the SVG patterns are tied together by the words of
 * KindName, which serve as class names and ids. Host text passes through Html, while names taken
 * from the byte tree go through Escape alone. The treemap, totals and largest files appear only
 * when the page carries a byte tree.
 */
#include "qdx/inspect/HtmlReport.h"

#include "qdx/common/TextFormat.h"
#include "qdx/common/Utf8Text.h"
#include "qdx/inspect/Treemap.h"

namespace qdx {

namespace {

using ull = unsigned long long;

// Text made safe inside an element or an attribute; already UTF-8.
std::string Escape(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Host text for the page.
std::string Html(const std::string& host) {
    return Escape(Utf8Of(host));
}

// Exact counts with grouped digits; only 1 takes the singular, so an empty file reads "0 bytes".
std::string BytesText(uint64_t count) {
    return GroupDigits(count) + (count == 1 ? " byte" : " bytes");
}

// A size to read at a glance: 1.2 MB.
std::string Short(uint64_t count) {
    const char* units[] = {"B", "KB", "MB", "GB"};
    double value = static_cast<double>(count);
    int unit = 0;
    // Steps are of 1000, not 1024, and stop at GB, so anything larger shows as thousands of GB.
    while (value >= 1000 && unit < 3) {
        value /= 1000;
        ++unit;
    }
    // Below 1000 the count is printed as a whole number. Above that, one decimal is kept only
    // under 10: 1234567 becomes 1.234567 and shows as "1.2 MB", while 45678 shows as "46 KB".
    return unit == 0 ? Format("%llu B", static_cast<ull>(count))
                     : Format(value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
}

// An empty whole is answered first, because the division would otherwise have zero below it. 1 of
// 3 gives "33.3%".
std::string Percent(uint64_t part, uint64_t whole) {
    return whole == 0
               ? std::string("0%")
               : Format("%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
}

// The first characters of a UTF-8 text that fit in a box of that width.
std::string Fit(const std::string& utf8, double width, double charWidth) {
    // Six units are set aside for the margins, and charWidth is an estimate of one character's
    // width, not a measurement. A box 52 wide at 7.0 gives 46 / 7 = 6 characters; with room for
    // fewer than three there is no label at all.
    const long room = static_cast<long>((width - 6) / charWidth);
    if (room < 3) {
        return std::string();
    }
    size_t at = 0;
    long chars = 0;
    while (at < utf8.size()) {
        size_t next = at + 1;
        // Moves past UTF-8 continuation bytes (10xxxxxx), so that a cut falls between characters.
        // The middle dot in folder labels, C2 B7, counts as one character although it takes two
        // bytes.
        while (next < utf8.size() && (static_cast<uint8_t>(utf8[next]) & 0xC0u) == 0x80u) {
            ++next;
        }
        // Tested before the character is counted, so a text of exactly room characters comes back
        // whole. With room 6, a text of seven characters becomes its first six and the ellipsis.
        if (chars + 1 > room) {
            return utf8.substr(0, at > 0 ? at : 0) + "\xE2\x80\xA6"; // an ellipsis
        }
        ++chars;
        at = next;
    }
    return utf8;
}

// Coordinates for the SVG, where a tenth of a unit is precise enough and keeps the page small.
std::string Num(double value) {
    return Format("%.1f", value);
}

// Two rules here keep the hover texts working: the labels ignore the pointer, and the folder
// frames have no fill. Both are drawn over the boxes and would otherwise keep the pointer from the
// box whose title should show.
const char* kStyle = R"(
body{font:14px/1.4 "DejaVu Sans",Arial,sans-serif;margin:24px;color:#222;background:#fff}
h1{font-size:22px;margin:0 0 4px}h2{font-size:17px;margin:24px 0 8px}
.kind{color:#666;margin:0 0 16px}
table{border-collapse:collapse}td,th{padding:2px 10px 2px 0;text-align:left;vertical-align:top}
th{border-bottom:1px solid #bbb}.facts th{border:none;padding-right:18px}td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}
.verdict{font-weight:bold;padding:6px 10px;display:inline-block;border-radius:3px}
.ok{background:#e3f4e1}.failed{background:#fbe1e1}
.problems li{margin-bottom:6px}.path{font-family:"DejaVu Sans Mono",monospace}
.advice{color:#555}
.note{color:#555;font-size:90%}
.legend span{display:inline-block;margin-right:14px}
.legend i{display:inline-block;width:12px;height:12px;margin-right:4px;vertical-align:-1px}
svg.treemap{display:block;border:1px solid #999;background:#fafafa}
svg rect{stroke:#fff;stroke-width:0.5}
svg rect.f{fill:none;stroke:#333;stroke-width:1}
svg text{font:11px "DejaVu Sans",Arial,sans-serif;fill:#111;pointer-events:none}
svg text.h{font-weight:bold}
)";

class Page {
  public:
    // Keeps a reference, not a copy, so the ReportPage must outlive this object.
    explicit Page(const ReportPage& page) : P(page) {}

    std::string Render() {
        Out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
        Out += "<title>" + Html(P.Title) + " \xE2\x80\x93 " + Html(P.Kind) + "</title>\n";
        Out += "<style>";
        // Appended as it stands and not passed through Format, since the style text contains
        // percent signs.
        Out += kStyle;
        // Each kind gets two rules, for instance .k-maps{fill:#e15759} for its bytes and
        // .p-maps{fill:url(#pad-maps)} for its padding. The second refers to a pattern that
        // Treemap defines under the same id, so the two must change together.
        for (size_t k = 0; k < kFileKindCount; ++k) {
            const auto kind = static_cast<FileKind>(k);
            Out += Format(".k-%s{fill:%s}.p-%s{fill:url(#pad-%s)}\n", KindName(kind),
                          KindColour(kind), KindName(kind), KindName(kind));
        }
        Out += "</style>\n</head>\n<body>\n";
        Out += "<h1>" + Html(P.Title) + "</h1>\n<p class=\"kind\">" + Html(P.Kind) + "</p>\n";
        // Failed matters only together with a verdict: it picks the colour class of this line and
        // nothing else on the page.
        if (!P.Verdict.empty()) {
            Out += Format("<p class=\"verdict %s\">", P.Failed ? "failed" : "ok") +
                   Html(P.Verdict) + "</p>\n";
        }
        // What the reader came for first: the problems, then where the
        // bytes go; the header's internals last.
        Problems();
        Notes();
        // The three sections below read P.Bytes without testing it again, so they must stay inside
        // this condition.
        if (P.Bytes != nullptr) {
            Treemap();
            Totals();
            Largest();
        }
        Facts();
        Out += "</body>\n</html>\n";
        // Hands the text over without copying it, which leaves Out in no defined state; Render is
        // meant to be called once per Page.
        return std::move(Out);
    }

  private:
    // Lists the problems in the order the caller gave them. That order carries meaning, because
    // the sentence under the heading speaks of the first one's status.
    void Problems() {
        if (P.Problems.empty()) {
            return;
        }
        Out += "<h2>Problems</h2>\n<p>The packer ends with the status of the first.</p>\n";
        Out += "<ol class=\"problems\">\n";
        for (size_t i = 0; i < P.Problems.size() && i < kReportListLimit; ++i) {
            const ReportProblem& problem = P.Problems[i];
            Out += "<li><b>status " + Html(problem.Status) + "</b>: " + Html(problem.What);
            for (const std::string& path : problem.Paths) {
                Out += "<br><span class=\"path\">" + Html(path) + "</span>";
            }
            if (!problem.Advice.empty()) {
                Out += "<br><span class=\"advice\">" + Html(problem.Advice) + "</span>";
            }
            Out += "</li>\n";
        }
        Out += "</ol>\n";
        // The remainder is told, so a cut list is not taken for a complete one: 1200 problems give
        // 1000 entries and "200 more".
        if (P.Problems.size() > kReportListLimit) {
            Out += Format("<p>%llu more problems are not listed here.</p>\n",
                          static_cast<ull>(P.Problems.size() - kReportListLimit));
        }
    }

    // Unlike Problems and Notes, this section has no test for emptiness: the heading and the table
    // are written even when there are no rows.
    void Facts() {
        Out += "<h2>" + Html(P.FactsHeading) + "</h2>\n<table class=\"facts\">\n";
        for (const auto& [label, value] : P.Facts) {
            Out += "<tr><th>" + Html(label) + "</th><td>" + Html(value) + "</td></tr>\n";
        }
        Out += "</table>\n";
    }

    void Notes() {
        if (P.Notes.empty()) {
            return;
        }
        Out += "<h2>Notes</h2>\n<ul>\n";
        for (size_t i = 0; i < P.Notes.size() && i < kReportListLimit; ++i) {
            Out += "<li>" + Html(P.Notes[i]) + "</li>\n";
        }
        Out += "</ul>\n";
        // Same limit as for the problems, counted separately, so a page can hold up to 1000
        // entries of each.
        if (P.Notes.size() > kReportListLimit) {
            Out += Format("<p>%llu more notes are not listed here.</p>\n",
                          static_cast<ull>(P.Notes.size() - kReportListLimit));
        }
    }

    void Legend() {
        Out += "<p class=\"legend\">";
        // Goes through every kind, including those the package has no files of, whereas Totals
        // leaves such kinds out.
        for (size_t k = 0; k < kFileKindCount; ++k) {
            const auto kind = static_cast<FileKind>(k);
            Out += Format("<span><i style=\"background:%s\"></i>%s</span>", KindColour(kind),
                          KindName(kind));
        }
        // One sample stands for the padding of all kinds. It borrows the colour of Sounds as a
        // literal, so a change in KindColour has to be repeated here.
        Out += "<span><i style=\"background:repeating-linear-gradient(45deg,#4e79a7 0 3px,"
               "#c8d4e3 3px 6px)\"></i>padding (hatched, in the colour of its file)</span>";
        Out += "</p>\n";
    }

    // The percentage is padding against data and padding together: 300 bytes of data with 100 of
    // padding give "25.0%". An empty box gives "0%" through Percent.
    std::string SizesOf(const TreemapBox& box) const {
        const uint64_t total = box.Data + box.Padding;
        return BytesText(box.Data) + " of data, " + BytesText(box.Padding) + " of padding (" +
               Percent(box.Padding, total) + ")";
    }

    // Composes the hover text: the name on the first line, the sizes on the second. The result is
    // already escaped, so the caller puts it into the title element as it is.
    std::string TitleOf(const TreemapBox& box) const {
        const ByteNode& node = *box.Node;
        const std::string name = Escape(node.Path.empty() ? P.Title : node.Path);
        const std::string files =
            Format("%llu file%s", static_cast<ull>(box.Files), box.Files == 1 ? "" : "s");
        switch (box.What) {
        case TreemapBox::Part::Folder:
            return name + "\n" + files + ": " + SizesOf(box);
        case TreemapBox::Part::Bytes:
            // A Bytes box can stand for more than one file: either a whole folder drawn as one
            // box, or the smaller entries of a folder gathered together. Only a box that is
            // neither is described by kind and header copy.
            if (box.Grouped > 0 || box.WholeFolder) {
                const std::string what =
                    box.WholeFolder
                        ? files
                        : Format("%llu smaller entries, ", static_cast<ull>(box.Grouped)) + files;
                // A group is shown as its folder's name followed by a backslash and an ellipsis,
                // to tell it from the folder itself. A box for the whole folder carries the plain
                // name.
                return name + (box.WholeFolder ? "" : "\\\xE2\x80\xA6") + "\n" + what + ": " +
                       SizesOf(box);
            }
            return name + "\n" + KindName(box.Kind) + ": " + BytesText(box.Data) +
                   (node.HeaderCopy > 0
                        ? " (" + BytesText(node.HeaderCopy) + " of them a header copy)"
                        : std::string()) +
                   ", and " + BytesText(box.Padding) + " of padding";
        case TreemapBox::Part::Padding:
            // Follows the same naming as the Bytes case, so that a group and its padding read
            // alike on hover.
            return name + (box.Grouped > 0 && !box.WholeFolder ? "\\\xE2\x80\xA6" : "") +
                   "\npadding: " + BytesText(box.Padding) +
                   Format(" of zeros up to the %u-byte packets", P.Alignment);
        }
        return name;
    }

    void Treemap() {
        // The same shape drives the layout and the size of the SVG below, so the boxes'
        // coordinates agree with the drawing area.
        const TreemapShape shape;
        const std::vector<TreemapBox> boxes = LayOutTreemap(P.Bytes->Root(), shape);
        Out += "<h2>Where the bytes go</h2>\n";
        const ByteNode& root = P.Bytes->Root();
        const uint64_t files = FileCount();
        Out += "<p>" + BytesText(root.Total()) + " in " + GroupDigits(files) +
               (files == 1 ? " file" : " files") + " and the package's records; " +
               BytesText(root.Padding) + " of them (" + Percent(root.Padding, root.Total()) +
               ") padding. Each box's area is its bytes; hover over one for its name and "
               "sizes.</p>\n";
        Legend();
        // The width and height equal those of the viewBox, so one unit is one CSS pixel. The
        // character widths given to Fit rely on that.
        Out += Format("<svg class=\"treemap\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" "
                      "height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\">\n<defs>",
                      shape.Width, shape.Height, shape.Width, shape.Height);
        // Padding is filled with a pattern: the kind's colour under half-covering white stripes,
        // turned by 45 degrees. The patterns are written for all kinds, as are the style rules
        // that refer to them.
        for (size_t k = 0; k < kFileKindCount; ++k) {
            const auto kind = static_cast<FileKind>(k);
            Out += Format("<pattern id=\"pad-%s\" width=\"6\" height=\"6\" "
                          "patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\">"
                          "<rect width=\"6\" height=\"6\" fill=\"%s\" stroke=\"none\"/>"
                          "<rect width=\"3\" height=\"6\" fill=\"#fff\" fill-opacity=\"0.65\" "
                          "stroke=\"none\"/></pattern>",
                          KindName(kind), KindColour(kind));
        }
        Out += "</defs>\n";
        // Collects the folder outlines and all labels while the boxes go straight to Out. SVG
        // paints in document order, so this text has to follow the last box.
        std::string frames;
        for (const TreemapBox& box : boxes) {
            const std::string place = "x=\"" + Num(box.X) + "\" y=\"" + Num(box.Y) + "\" width=\"" +
                                      Num(box.W) + "\" height=\"" + Num(box.H) + "\"";
            const std::string title = "<title>" + TitleOf(box) + "</title>";
            const char* kind = KindName(box.Kind);
            switch (box.What) {
            case TreemapBox::Part::Folder:
                // Frames go over the boxes, so that every folder's edge shows.
                frames += "<rect class=\"f\" " + place + "/>\n";
                // The folder's own area is only a pale tint of its kind's colour, and it holds the
                // hover text; its outline goes into frames without one.
                Out += "<rect class=\"folder k-" + std::string(kind) + "\" fill-opacity=\"0.25\" " +
                       place + ">" + title + "</rect>\n";
                // A folder is labelled only if the box is at least three label heights tall, so
                // that the heading does not take up most of it.
                if (box.W >= 52 && box.H >= 3 * shape.LabelHeight) {
                    const std::string label = Fit(
                        box.Node->Label + " \xC2\xB7 " + Short(box.Data + box.Padding), box.W, 7.0);
                    if (!label.empty()) {
                        frames += "<text class=\"h\" x=\"" + Num(box.X + 3) + "\" y=\"" +
                                  Num(box.Y + 12) + "\">" + Escape(label) + "</text>\n";
                    }
                }
                break;
            case TreemapBox::Part::Bytes:
                Out += Format("<rect class=\"%s k-%s\" ",
                              box.Grouped > 0 || box.WholeFolder ? "group" : "file", kind) +
                       place + ">" + title + "</rect>\n";
                // Two lines of text need this much: their baselines lie 13 and 26 below the top
                // edge. At the least width of 48, Fit allows (48 - 6) / 6.6 = 6 characters.
                if (box.W >= 48 && box.H >= 28) {
                    // A group has no name of its own, and its node's label would look like the
                    // whole folder, so the number of files stands in.
                    const std::string name = box.Grouped > 0 && !box.WholeFolder
                                                 ? Format("%llu files", static_cast<ull>(box.Files))
                                                 : box.Node->Label;
                    const std::string label = Fit(name, box.W, 6.6);
                    const std::string size = Fit(Short(box.Data + box.Padding), box.W, 6.6);
                    // The size hangs on the name: without a label, a bare number would not say
                    // what it measures.
                    if (!label.empty()) {
                        frames += "<text x=\"" + Num(box.X + 3) + "\" y=\"" + Num(box.Y + 13) +
                                  "\">" + Escape(label) + "</text>\n";
                        frames += "<text x=\"" + Num(box.X + 3) + "\" y=\"" + Num(box.Y + 26) +
                                  "\">" + Escape(size) + "</text>\n";
                    }
                }
                break;
            case TreemapBox::Part::Padding:
                Out += "<rect class=\"padding p-" + std::string(kind) + "\" " + place + ">" +
                       title + "</rect>\n";
                break;
            }
        }
        Out += frames;
        Out += "</svg>\n";
    }

    // The packed files, without the package's records.
    uint64_t FileCount() const {
        // The root's count includes the records' entries, so they are taken off. Treemap and the
        // last row of Totals both use this number and therefore agree.
        return P.Bytes->Root().Files -
               P.Bytes->Totals()[static_cast<size_t>(FileKind::Records)].Files;
    }

    // Said beside each table of bytes, as the boxes' hover texts say it per
    // file.
    void HeaderCopyNote() {
        Out += "<p class=\"note\">A file's bytes count its header copy (the copy of a sound's "
               "or sprite's header that the package keeps in its header blob) as well as its "
               "data.</p>\n";
    }

    void Totals() {
        const ByteNode& root = P.Bytes->Root();
        Out += "<h2>Totals per kind</h2>\n";
        HeaderCopyNote();
        Out += "<table class=\"totals\">\n<tr><th>kind</th><th "
               "class=\"n\">files</th><th class=\"n\">bytes</th><th class=\"n\">padding</th><th "
               "class=\"n\">share of the package</th></tr>\n";
        for (size_t k = 0; k < kFileKindCount; ++k) {
            const KindTotal& total = P.Bytes->Totals()[k];
            // Tested on the count of files, not on bytes, so a kind whose files are all empty
            // still gets its row.
            if (total.Files == 0) {
                continue;
            }
            const auto kind = static_cast<FileKind>(k);
            Out += Format("<tr><td><i style=\"display:inline-block;width:10px;height:10px;"
                          "background:%s\"></i> %s</td>",
                          KindColour(kind), KindName(kind));
            // The records are no packed file: the row counts none.
            const bool records = kind == FileKind::Records;
            Out += "<td class=\"n\">" + (records ? std::string() : GroupDigits(total.Files)) +
                   "</td><td class=\"n\">" + GroupDigits(total.Data) + "</td><td class=\"n\">" +
                   GroupDigits(total.Padding) + "</td><td class=\"n\">" +
                   Percent(total.Data + total.Padding, root.Total()) + "</td></tr>\n";
        }
        // The records' bytes are part of this row although their count is not, which matches the
        // blank cell in their own row.
        Out += "<tr><th>all</th><th class=\"n\">" + GroupDigits(FileCount()) +
               "</th><th class=\"n\">" + GroupDigits(root.Data) + "</th><th class=\"n\">" +
               GroupDigits(root.Padding) + "</th><th class=\"n\">100%</th></tr>\n</table>\n";
    }

    void Largest() {
        Out += Format("<h2>The %zu largest files</h2>\n", kLargestFiles);
        HeaderCopyNote();
        Out += "<table class=\"largest\">\n<tr><th class=\"n\">#</th><th>name</th><th>kind</th>"
               "<th class=\"n\">bytes</th><th class=\"n\">padding</th></tr>\n";
        size_t rank = 0;
        // Asks for one more than is shown, since the records may take one of the places. With 20
        // to show, 21 are fetched.
        for (const ByteNode* file : P.Bytes->Largest(kLargestFiles + 1)) {
            // Rank is raised only for real files, so the numbering has no gap where the records
            // were: if they come third, the fourth entry gets rank 3. When they are not among the
            // 21, the rank test drops the last one.
            if (file->Kind == FileKind::Records || rank == kLargestFiles) {
                continue;
            }
            ++rank;
            Out += Format("<tr><td class=\"n\">%zu</td><td class=\"path\">", rank) +
                   Escape(file->Path) + "</td><td>" + KindName(file->Kind) +
                   "</td><td class=\"n\">" + GroupDigits(file->Data) + "</td><td class=\"n\">" +
                   GroupDigits(file->Padding) + "</td></tr>\n";
        }
        Out += "</table>\n";
    }

    const ReportPage& P;
    std::string Out;
};

} // namespace

// The Page lives only for this expression, so its reference to the caller's page cannot outlast
// it.
std::string RenderReport(const ReportPage& page) {
    return Page(page).Render();
}

} // namespace qdx
