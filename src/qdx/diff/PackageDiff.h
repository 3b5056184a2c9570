// What changed between two packages, built once and then shown as text or
// JSON: the header's facts that differ, the files added, removed and
// changed, and the count of those that stayed the same.
//
// The file tables come first: files are matched by their name's key (as the
// reader compares names), so that a file that only moved in the table is the
// same file. Only files of the same length in both are read, each pair
// streamed through two fixed blocks, in the old package's table order, so
// that both packages are read forward and memory does not grow with the
// files.
#pragma once

#include "qdx/common/Console.h"
#include "qdx/reader/ByteSource.h"
#include "qdx/reader/QdxFormat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qdx {

// One package's facts that the comparison tells of.
struct DiffSide {
    std::string Shown;   // the package as given on the command line
    uint64_t Length = 0; // the file's size
    Header Fields{};
};

// The header's facts that are compared, in the order they are told.
enum class HeaderFact { Version, CampaignCode, FileCount, ChunkCount, PacketCount, Length };

// One file added, removed or changed. For a file in both, New's name.
struct DiffFile {
    std::string Raw;   // the name's bytes in the package
    std::string Shown; // the name as the lines show it
    uint32_t OldLength = 0;
    uint32_t NewLength = 0;
    // A file of one length in both whose bytes differ: the first byte that
    // does.
    bool BytesDiffer = false;
    uint64_t FirstDifference = 0;
};

struct DiffProblem {
    enum class Kind {
        Unreadable,  // a file's bytes cannot be read from one of the packages
        NotInEither, // a name given selects no file in either package
    };
    Kind What;
    std::string Text;
    // Unreadable: the packed name's bytes; NotInEither: the name as given.
    std::string Path;
    std::string Shown; // the path as the lines show it
};

const char* TagOf(DiffProblem::Kind kind);

struct DiffResult {
    DiffSide Old;
    DiffSide New;
    // Names given select the files compared, and the header is then left
    // out.
    bool HeaderCompared = true;
    std::vector<HeaderFact> HeaderChanges;
    std::vector<DiffFile> Added;   // by name key
    std::vector<DiffFile> Removed; // by name key
    std::vector<DiffFile> Changed; // by name key
    uint64_t Unchanged = 0;
    std::vector<DiffProblem> Problems;

    // 0 the same, 1 differences (or a name that selects nothing), 3 a
    // file that cannot be read.
    int Status() const;
};

// Compares the packages whose sources are open; names select the files
// compared as list selects them (every file when empty). kStatusOk when the
// result was built; otherwise the status that the command ends with, its
// line printed on the console's error stream.
int ComparePackages(ByteSource& oldSource, const std::string& oldShown, ByteSource& newSource,
                    const std::string& newShown, const std::vector<std::string>& names, Console& io,
                    DiffResult* result);

} // namespace qdx
