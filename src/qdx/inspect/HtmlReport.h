// The report as one self-contained HTML page: no script, no file or address
// outside it, so that it opens anywhere. It shows the problems first (for
// check) and the notes, the treemap of the package's bytes as inline SVG
// with each box's name and sizes on hover, the totals per kind and the
// largest files (each file's bytes with its header copy, as they say), then
// the facts. Texts are the host's (as the console shows them); the page is
// UTF-8.
#pragma once

#include "qdx/inspect/ByteTree.h"

#include <string>
#include <vector>

namespace qdx {

struct ReportProblem {
    std::string Status; // as the text shows it
    std::string What;
    std::vector<std::string> Paths;
    std::string Advice;
};

struct ReportPage {
    std::string Title;   // the package's name
    std::string Kind;    // "Package report", "Check before packing"
    std::string Verdict; // the closing line of check; empty for a package
    bool Failed = false;
    std::vector<ReportProblem> Problems;
    std::string FactsHeading;
    std::vector<std::pair<std::string, std::string>> Facts;
    std::vector<std::string> Notes;
    uint32_t Alignment = 2048; // the packets' alignment, named in the padding's hover
    const ByteTree* Bytes = nullptr;
};

// At most this many problems and notes are listed; the rest are counted.
constexpr size_t kReportListLimit = 1000;
constexpr size_t kLargestFiles = 20;

std::string RenderReport(const ReportPage& page);

} // namespace qdx
