/*
 * Turns each problem into one line, counts it under its kind and limits how many of a kind are
 * shown. Add counts first and then decides whether to show; Emit sends the line to the stream and
 * to the kept list, whichever are given. ReportHidden belongs after the last Add, as it reads the
 * counts as they stand.
 */
#include "qdx/verify/ProblemLog.h"

#include "qdx/common/TextFormat.h"

namespace qdx {

const char* TagOf(Problem kind) {
    switch (kind) {
    case Problem::Size:
        return "size";
    case Problem::Header:
        return "header";
    case Problem::FileLength:
        return "file-length";
    case Problem::Checksum:
        return "checksum";
    case Problem::Seal:
        return "seal";
    case Problem::Range:
        return "range";
    case Problem::Name:
        return "name";
    case Problem::Hash:
        return "hash";
    case Problem::Order:
        return "order";
    case Problem::Duplicate:
        return "duplicate";
    case Problem::Chunks:
        return "chunks";
    case Problem::Packets:
        return "packets";
    case Problem::Fill:
        return "fill";
    case Problem::Blob:
        return "blob";
    case Problem::Read:
        return "read";
    case Problem::Differs:
        return "differs";
    case Problem::NoSource:
        return "no-source";
    case Problem::NotPacked:
        return "not-packed";
    case Problem::NotTaken:
        return "not-taken";
    case Problem::Folder:
        return "folder";
    // Count_ is the number of kinds and no kind itself, so it gets the general word below.
    case Problem::Count_:
        break;
    }
    return "problem";
}

void ProblemLog::Emit(const std::string& line) const {
    if (Out != nullptr) {
        // The progress line is cleared first, or the text would land on the same console row.
        if (Bar != nullptr) {
            Bar->Clear();
        }
        std::fprintf(Out, "%s\n", line.c_str());
    }
    if (Kept != nullptr) {
        Kept->push_back(line);
    }
}

void ProblemLog::Add(Problem kind, const std::string& name, const std::string& text) {
    ++All;
    // Counted before the limit is tested, so that Total and CountOf include what is not shown: the
    // 100th problem of a kind is printed, the 101st only counted.
    uint64_t seen = ++Counts[static_cast<int>(kind)];
    if (seen > kShownPerKind) {
        return;
    }
    if (Records != nullptr) {
        Records->push_back(ProblemRecord{kind, name, text});
    }
    std::string line = TagOf(kind);
    line += ": ";
    if (!name.empty()) {
        line += name;
        line += ": ";
    }
    line += text;
    Emit(line);
}

void ProblemLog::ReportHidden() const {
    for (int k = 0; k < static_cast<int>(Problem::Count_); ++k) {
        // With 130 of a kind, 100 were shown and the line says 30 more.
        if (Counts[k] > kShownPerKind) {
            auto kind = static_cast<Problem>(k);
            Emit(Format("%s: %s more problems of this kind not shown", TagOf(kind),
                        GroupDigits(Counts[k] - kShownPerKind).c_str()));
        }
    }
}

} // namespace qdx
