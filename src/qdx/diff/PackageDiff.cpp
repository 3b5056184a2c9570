/*
 * Compares two packages and fills a DiffResult, without printing the differences. Each file table
 * is read in table order and sorted by key; one merge of the two lists then yields the files
 * removed, added and paired. Pairs of equal length are read block by block, in another order than
 * the key order, so each outcome is kept in its Pair and moved to the result in a last pass by
 * key. The pairs point into the table lists, and the reading list points into the pairs, so each
 * list must be complete before the next one is built.
 */
#include "qdx/diff/PackageDiff.h"

#include "qdx/common/ByteBlock.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/common/NameCodec.h"
#include "qdx/common/TextFormat.h"
#include "qdx/reader/Package.h"
#include "qdx/reader/PackageName.h"
#include "qdx/reader/PackedFile.h"

#include <algorithm>
#include <cstring>

namespace qdx {

namespace {

using ull = unsigned long long;

// The bytes read from each package at once.
constexpr uint32_t kCompareBlock = 256u << 10;

// One selected entry of a file table.
struct TableFile {
    std::string Key; // the name as names are compared
    // The place in the table; it orders entries of one key, and later the reading of the pairs.
    uint32_t Index;
    uint64_t FirstChunk; // the sum of the chunk counts of the entries before it
    FileEntry Entry;
};

// The selected entries of a package's file table, by key and, for a key
// that the table holds twice, in table order. found[k] is set for each name
// given that selects one.
int ReadTable(Package& package, const std::string& shown, const std::vector<std::string>& names,
              std::vector<bool>& found, Console& io, std::vector<TableFile>* files) {
    const uint32_t count = package.Head().FileInfoCount;
    uint64_t firstChunk = 0;
    for (uint32_t i = 0; i < count; ++i) {
        FileEntry e;
        if (!ReadEntry(package, i, shown, &e, io)) {
            return kStatusUnreadable;
        }
        // The sum must grow before the selection is tested, because an entry that is skipped still
        // owns its chunks. Chunk counts 3, 2 and 4 give first chunks 0, 3 and 5, whether or not
        // the second entry is selected.
        const uint64_t first = firstChunk;
        firstChunk += e.ChkCnt;
        const NameField field = ParseNameField(e.Name, kNameFieldSize);
        // With no names given the test is skipped, every entry is taken and found stays untouched.
        // Names are matched against the text that the codec shows, up to the end of the name
        // within its field.
        if (!names.empty() && !SelectedByAny(names, io.Codec->Show(e.Name, field.Length), found)) {
            continue;
        }
        files->push_back(
            TableFile{MatchKey(std::string(reinterpret_cast<const char*>(e.Name), field.Length)), i,
                      first, e});
    }
    // The index breaks ties, since std::sort does not keep equal elements in order and the merge
    // pairs entries of one key by their table order.
    std::sort(files->begin(), files->end(), [](const TableFile& a, const TableFile& b) {
        return a.Key != b.Key ? a.Key < b.Key : a.Index < b.Index;
    });
    return kStatusOk;
}

// Fills in the name only; the lengths stay 0 for the caller, who knows which package the entry
// came from.
DiffFile FileOf(const TableFile& file, Console& io) {
    const NameField field = ParseNameField(file.Entry.Name, kNameFieldSize);
    DiffFile told;
    told.Raw.assign(reinterpret_cast<const char*>(file.Entry.Name), field.Length);
    told.Shown = ShownName(*io.Codec, file.Entry, file.Index);
    return told;
}

// A file that is in both packages.
struct Pair {
    // Both point into the sorted table lists, which must not grow or be reordered while pairs
    // exist.
    const TableFile* Old = nullptr;
    const TableFile* New = nullptr;
    // Same is also the starting value: until the bytes are compared it only means that the lengths
    // are equal, and it is how the pairs to be read are picked.
    enum class Outcome { Same, LengthDiffers, BytesDiffer, Unreadable } Result = Outcome::Same;
    uint64_t FirstDifference = 0;
    std::string Why; // Unreadable: what cannot be read
};

// Two blocks, one for each package's bytes.
struct Blocks {
    uint8_t* Old;
    uint8_t* New;
    uint32_t Size;
};

// Compares the bytes of a pair of one length, block by block, up to the
// first that differs; the progress line counts the whole file.
void CompareBytes(Package& oldPkg, const std::string& oldShown, Package& newPkg,
                  const std::string& newShown, const Blocks& blocks, ProgressLine& bar,
                  Pair& pair) {
    // One length serves both sides, as only pairs of equal length come here. Result is left at
    // Same when the loop reaches the end, which for an empty file is at once after both opens
    // succeed.
    const uint32_t length = pair.Old->Entry.Len;
    PackedFileBytes a(oldPkg);
    PackedFileBytes b(newPkg);
    std::string why;
    if (!a.Open(pair.Old->Entry, pair.Old->FirstChunk, &why)) {
        pair.Result = Pair::Outcome::Unreadable;
        pair.Why = Format("in %s its bytes cannot be read: %s", oldShown.c_str(), why.c_str());
        // The total of the progress line included this file, so its whole length is counted even
        // though nothing was read.
        bar.Advance(length);
        return;
    }
    if (!b.Open(pair.New->Entry, pair.New->FirstChunk, &why)) {
        pair.Result = Pair::Outcome::Unreadable;
        pair.Why = Format("in %s its bytes cannot be read: %s", newShown.c_str(), why.c_str());
        bar.Advance(length);
        return;
    }
    for (uint64_t at = 0; at < length;) {
        // The last block may be short: 600000 bytes with blocks of 262144 are read as 262144,
        // 262144 and 75712.
        const uint32_t n =
            static_cast<uint32_t>(length - at < blocks.Size ? length - at : blocks.Size);
        // Kept apart so that the message can name the package that failed. When the old one fails,
        // the new one is not read.
        const bool oldRead = a.ReadAt(at, blocks.Old, n);
        if (!oldRead || !b.ReadAt(at, blocks.New, n)) {
            pair.Result = Pair::Outcome::Unreadable;
            pair.Why = Format("in %s its bytes cannot be read at byte %llu",
                              (oldRead ? newShown : oldShown).c_str(), static_cast<ull>(at));
            bar.Advance(length - at);
            return;
        }
        // The quick comparison settles equal blocks; the exact position is searched for only in
        // the block that differs, where one is sure to be found before n.
        if (std::memcmp(blocks.Old, blocks.New, n) != 0) {
            const uint8_t* first = std::mismatch(blocks.Old, blocks.Old + n, blocks.New).first;
            pair.Result = Pair::Outcome::BytesDiffer;
            // The position is counted from the start of the file: a difference at index 9 of the
            // block that starts at 262144 is byte 262153.
            pair.FirstDifference = at + static_cast<uint64_t>(first - blocks.Old);
            // Earlier blocks were counted as they were compared, so only the rest, this block
            // included, is added.
            bar.Advance(length - at);
            return;
        }
        bar.Advance(n);
        at += n;
    }
}

// The header's facts that differ, in the order they are told.
std::vector<HeaderFact> HeaderChanges(const DiffSide& a, const DiffSide& b) {
    const Header& x = a.Fields;
    const Header& y = b.Fields;
    std::vector<HeaderFact> changes;
    // Facts are appended as they are tested, so the order of the calls below is the order in which
    // they are shown.
    const auto differs = [&](bool different, HeaderFact fact) {
        if (different) {
            changes.push_back(fact);
        }
    };
    differs(x.Version != y.Version, HeaderFact::Version);
    differs(std::memcmp(x.CampaignCode, y.CampaignCode, sizeof x.CampaignCode) != 0,
            HeaderFact::CampaignCode);
    differs(x.FileInfoCount != y.FileInfoCount, HeaderFact::FileCount);
    differs(x.ChunkInfoCount != y.ChunkInfoCount, HeaderFact::ChunkCount);
    differs(x.PacketInfoCount != y.PacketInfoCount, HeaderFact::PacketCount);
    differs(a.Length != b.Length, HeaderFact::Length);
    return changes;
}

} // namespace

// The same words open a problem's text line and stand as its "kind" in the JSON document, so
// changing one changes both outputs.
const char* TagOf(DiffProblem::Kind kind) {
    switch (kind) {
    case DiffProblem::Kind::Unreadable:
        return "unreadable";
    case DiffProblem::Kind::NotInEither:
        return "not-in-either-package";
    }
    return "problem";
}

// An unreadable file decides the status wherever it stands in the list, even after names that
// select nothing, because the comparison is then incomplete. A name without a file counts as a
// difference although no file changed.
int DiffResult::Status() const {
    bool named = false;
    for (const DiffProblem& problem : Problems) {
        if (problem.What == DiffProblem::Kind::Unreadable) {
            return kStatusUnreadable;
        }
        named = true;
    }
    const bool differs =
        !HeaderChanges.empty() || !Added.empty() || !Removed.empty() || !Changed.empty();
    return differs || named ? kStatusProblems : kStatusOk;
}

int ComparePackages(ByteSource& oldSource, const std::string& oldShown, ByteSource& newSource,
                    const std::string& newShown, const std::vector<std::string>& names, Console& io,
                    DiffResult* result) {
    Package oldPkg(oldSource);
    Package newPkg(newSource);
    int status = OpenPackage(oldPkg, oldShown, Reading::HeaderAndFileTable, io);
    if (status != kStatusOk) {
        return status;
    }
    status = OpenPackage(newPkg, newShown, Reading::HeaderAndFileTable, io);
    if (status != kStatusOk) {
        return status;
    }
    // The result holds its own copies of the paths and headers, so it can be shown after both
    // packages here are gone.
    result->Old = DiffSide{oldShown, oldPkg.Size(), oldPkg.Head()};
    result->New = DiffSide{newShown, newPkg.Size(), newPkg.Head()};
    result->HeaderCompared = names.empty();
    if (result->HeaderCompared) {
        result->HeaderChanges = HeaderChanges(result->Old, result->New);
    }

    // The tables first, matched by key: what is in one only is added or
    // removed, and a file's bytes are read only when its length is the same
    // in both.
    std::vector<bool> found(names.size(), false);
    // The same found flags go through both tables and are only ever set, so a name counts as
    // missing only when neither table has a match.
    std::vector<TableFile> oldFiles;
    std::vector<TableFile> newFiles;
    status = ReadTable(oldPkg, oldShown, names, found, io, &oldFiles);
    if (status != kStatusOk) {
        return status;
    }
    status = ReadTable(newPkg, newShown, names, found, io, &newFiles);
    if (status != kStatusOk) {
        return status;
    }
    for (size_t k = 0; k < names.size(); ++k) {
        if (!found[k]) {
            result->Problems.push_back(DiffProblem{DiffProblem::Kind::NotInEither,
                                                   "it selects no file in either package", names[k],
                                                   EscapeControls(names[k])});
        }
    }
    std::vector<Pair> pairs; // by key
    uint64_t toRead = 0;
    uint32_t longest = 0;
    // Merges the two sorted lists. Old keys a, b, d against new keys b, c give a removed, b
    // paired, c added, d removed. When a key stands twice in the old table and once in the new,
    // the first entry is paired and the second is removed.
    for (size_t i = 0, j = 0; i < oldFiles.size() || j < newFiles.size();) {
        // The end of the new list is tested first, so that its element is never looked at past the
        // end; the branch below does the same for the old list.
        if (j == newFiles.size() || (i < oldFiles.size() && oldFiles[i].Key < newFiles[j].Key)) {
            DiffFile removed = FileOf(oldFiles[i], io);
            removed.OldLength = oldFiles[i++].Entry.Len;
            result->Removed.push_back(std::move(removed));
        } else if (i == oldFiles.size() || newFiles[j].Key < oldFiles[i].Key) {
            DiffFile added = FileOf(newFiles[j], io);
            added.NewLength = newFiles[j++].Entry.Len;
            result->Added.push_back(std::move(added));
        } else {
            Pair pair;
            pair.Old = &oldFiles[i++];
            pair.New = &newFiles[j++];
            // Unequal lengths already prove a change, so such a pair adds nothing to the bytes to
            // read or to the block size.
            if (pair.Old->Entry.Len != pair.New->Entry.Len) {
                pair.Result = Pair::Outcome::LengthDiffers;
            } else {
                toRead += pair.Old->Entry.Len;
                longest = std::max(longest, pair.Old->Entry.Len);
            }
            pairs.push_back(std::move(pair));
        }
    }

    // The files of one length, in the old package's table order, so that
    // both packages are read forward.
    std::vector<Pair*> reading;
    // Pointers are taken only now that pairs has stopped growing, since adding to it could move
    // its elements.
    for (Pair& pair : pairs) {
        if (pair.Result == Pair::Outcome::Same) {
            reading.push_back(&pair);
        }
    }
    std::sort(reading.begin(), reading.end(),
              [](const Pair* a, const Pair* b) { return a->Old->Index < b->Old->Index; });
    if (!reading.empty()) {
        // The blocks are no larger than the longest file needs: 1000 bytes give 1000, and 1000000
        // give kCompareBlock. The lower bound of 1 avoids asking for an empty block when all these
        // files are empty.
        const uint32_t size = std::clamp<uint32_t>(longest, 1, kCompareBlock);
        const ByteBlock oldBlock = AllocateBlock(size);
        const ByteBlock newBlock = AllocateBlock(size);
        if (oldBlock == nullptr || newBlock == nullptr) {
            io.Error("memory ran out");
            return kStatusNoMemory;
        }
        const Blocks blocks{oldBlock.get(), newBlock.get(), size};
        // CompareBytes advances the line by a file's full length however it ends, so the total is
        // reached even when files differ early or cannot be read.
        io.Bar->Begin("Comparing", toRead);
        for (Pair* pair : reading) {
            CompareBytes(oldPkg, oldShown, newPkg, newShown, blocks, *io.Bar, *pair);
        }
        io.Bar->End();
    }

    // Going through pairs, not through the reading list, puts the changed files in key order.
    // Unreadable files join the problems after the names that selected nothing.
    for (const Pair& pair : pairs) {
        switch (pair.Result) {
        case Pair::Outcome::Same:
            ++result->Unchanged;
            break;
        case Pair::Outcome::Unreadable: {
            const DiffFile file = FileOf(*pair.New, io);
            result->Problems.push_back(
                DiffProblem{DiffProblem::Kind::Unreadable, pair.Why, file.Raw, file.Shown});
            break;
        }
        case Pair::Outcome::LengthDiffers:
        case Pair::Outcome::BytesDiffer: {
            DiffFile changed = FileOf(*pair.New, io);
            changed.OldLength = pair.Old->Entry.Len;
            changed.NewLength = pair.New->Entry.Len;
            changed.BytesDiffer = pair.Result == Pair::Outcome::BytesDiffer;
            // Stays 0 when the lengths differ, so it means something only together with
            // BytesDiffer.
            changed.FirstDifference = pair.FirstDifference;
            result->Changed.push_back(std::move(changed));
            break;
        }
        }
    }
    // Differences and unreadable files do not make this call fail; they are in the result, and
    // DiffResult::Status turns them into the command's status.
    return kStatusOk;
}

} // namespace qdx
