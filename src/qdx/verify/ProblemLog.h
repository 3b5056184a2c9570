// The problems that verify finds: one line each, "<kind>: <text>", with the
// file's name first in the text where there is a file. Each kind prints at
// most kShownPerKind lines, so that a hostile package cannot flood the
// output; the rest are counted.
#pragma once

#include "console/ProgressLine.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qdx {

enum class Problem {
    Size,       // the package's length
    Header,     // a header field with a fixed value or place
    FileLength, // FileLength against the file's size
    Checksum,
    Seal,
    Range,     // an offset, count or length outside what the file can hold
    Name,      // a name field
    Hash,      // HashId against the name
    Order,     // the file table's hash order
    Duplicate, // one name twice
    Chunks,    // chunk counts, indices and entries
    Packets,   // packet entries
    Fill,      // fill bytes that are not zero
    Blob,      // the header blob and the header copies
    Read,      // the package could not be read
    Differs,   // a packed file differs from its source
    NoSource,  // a packed file has no source in the game folder
    NotPacked, // a file the packer would take that the package lacks
    NotTaken,  // a packed file the packer would not take from the folder
    Folder,    // the game folder as a whole
    Count_
};

const char* TagOf(Problem kind);

// A problem as the log shows it, for a JSON document.
struct ProblemRecord {
    Problem Kind;
    std::string Name; // the file's name as shown, or empty
    std::string Text;
};

class ProblemLog {
  public:
    static constexpr uint64_t kShownPerKind = 100;

    // Lines go to out (when not null) and, when kept is not null, into it.
    ProblemLog(FILE* out, ProgressLine* bar, std::vector<std::string>* kept = nullptr)
        : Out(out), Bar(bar), Kept(kept) {}

    // name: the file's name as shown, or empty.
    void Add(Problem kind, const std::string& name, const std::string& text);
    // Also keeps each problem that is shown (at most kShownPerKind of a
    // kind) in records.
    void KeepRecords(std::vector<ProblemRecord>* records) { Records = records; }
    // One line per kind whose lines were cut short.
    void ReportHidden() const;

    uint64_t Total() const { return All; }
    uint64_t CountOf(Problem kind) const { return Counts[static_cast<int>(kind)]; }

  private:
    void Emit(const std::string& line) const;

    FILE* Out;
    ProgressLine* Bar;
    std::vector<std::string>* Kept;
    std::vector<ProblemRecord>* Records = nullptr;
    uint64_t All = 0;
    uint64_t Counts[static_cast<int>(Problem::Count_)] = {};
};

} // namespace qdx
