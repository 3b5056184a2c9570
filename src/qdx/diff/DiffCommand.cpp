/*
 * Turns a finished comparison of two packages into the command's output and its exit status.
 * RunDiff opens both package files and DiffOf has ComparePackages build one DiffResult, which is
 * then shown as text lines or as one JSON document, never both. Either way the status comes from
 * DiffResult::Status, so the two forms agree on it; only a JSON document that cannot be finished
 * replaces it. The helpers before them map a header fact to its key, label and value, and write
 * the parts that the document repeats.
 */
#include "qdx/diff/DiffCommand.h"

#include "qdx/common/ExitStatus.h"
#include "qdx/common/JsonWriter.h"
#include "qdx/common/NameCodec.h"
#include "qdx/common/TextFormat.h"
#include "qdx/diff/PackageDiff.h"
#include "qdx/inspect/InfoCommand.h"
#include "qdx/reader/Package.h"
#include "qdx/reader/QdxFormat.h"

namespace qdx {

namespace {

// The fact's member in the JSON document, and its label in the lines.
const char* KeyOf(HeaderFact fact) {
    switch (fact) {
    case HeaderFact::Version:
        return "version";
    case HeaderFact::CampaignCode:
        return "campaign_code";
    case HeaderFact::FileCount:
        return "file_count";
    case HeaderFact::ChunkCount:
        return "chunk_count";
    case HeaderFact::PacketCount:
        return "packet_count";
    case HeaderFact::Length:
        return "length";
    }
    return "";
}

// These labels are read by people and differ from the JSON keys: a changed file count shows as
// "header: files: 3 -> 4", while the document says "file_count".
const char* LabelOf(HeaderFact fact) {
    switch (fact) {
    case HeaderFact::Version:
        return "version";
    case HeaderFact::CampaignCode:
        return "campaign code";
    case HeaderFact::FileCount:
        return "files";
    case HeaderFact::ChunkCount:
        return "chunks";
    case HeaderFact::PacketCount:
        return "packets";
    case HeaderFact::Length:
        return "length";
    }
    return "";
}

// The fact's value in one package, as the lines show it.
std::string FactText(HeaderFact fact, const DiffSide& side, const Console& io) {
    // The package's length is the one fact taken from the side itself; the others come from its
    // header fields.
    const Header& h = side.Fields;
    switch (fact) {
    case HeaderFact::Version:
        return VersionText(h.Version);
    case HeaderFact::CampaignCode:
        return io.Codec->Show(h.CampaignCode, 2);
    case HeaderFact::FileCount:
        return GroupDigits(h.FileInfoCount);
    case HeaderFact::ChunkCount:
        return GroupDigits(h.ChunkInfoCount);
    case HeaderFact::PacketCount:
        return GroupDigits(h.PacketInfoCount);
    case HeaderFact::Length:
        // The digits may come without a unit here, because ShowText adds " bytes" once, after the
        // second value.
        return SizeDigits(side.Length, io.HumanSizes);
    }
    return "";
}

// Counts from 0 within the file, not within the package: offsets 0 to kChunkBytes - 1 give 0, and
// offset kChunkBytes gives 1. The cast loses nothing, since an offset lies below a file length of
// 32 bits.
uint32_t ChunkOf(uint64_t offset) {
    return static_cast<uint32_t>(offset / kChunkBytes);
}

uint64_t CountOf(const DiffResult& result, DiffProblem::Kind kind) {
    uint64_t count = 0;
    for (const DiffProblem& problem : result.Problems) {
        count += problem.What == kind ? 1 : 0;
    }
    return count;
}

int ShowText(const DiffResult& result, Console& io) {
    FILE* out = io.Out;
    for (HeaderFact fact : result.HeaderChanges) {
        // The unit is added only to plain byte counts of the length; the other facts have none,
        // and human sizes get none from here.
        std::fprintf(out, "header: %s: %s -> %s%s\n", LabelOf(fact),
                     FactText(fact, result.Old, io).c_str(), FactText(fact, result.New, io).c_str(),
                     fact == HeaderFact::Length && !io.HumanSizes ? " bytes" : "");
    }
    for (const DiffFile& file : result.Added) {
        std::fprintf(out, "added: %s (%s)\n", file.Shown.c_str(), io.Size(file.NewLength).c_str());
    }
    for (const DiffFile& file : result.Removed) {
        std::fprintf(out, "removed: %s (%s)\n", file.Shown.c_str(),
                     io.Size(file.OldLength).c_str());
    }
    for (const DiffFile& file : result.Changed) {
        // Differing bytes imply equal lengths, so one size is enough and the position is what
        // tells the reader something. Otherwise the lengths differ, no bytes were compared and
        // there is no position to give.
        if (file.BytesDiffer) {
            std::fprintf(out, "changed: %s: %s, first difference at byte %s (chunk %u)\n",
                         file.Shown.c_str(), io.Size(file.NewLength).c_str(),
                         GroupDigits(file.FirstDifference).c_str(), ChunkOf(file.FirstDifference));
        } else {
            std::fprintf(out, "changed: %s: %s -> %s\n", file.Shown.c_str(),
                         SizeDigits(file.OldLength, io.HumanSizes).c_str(),
                         io.Size(file.NewLength).c_str());
        }
    }
    for (const DiffProblem& problem : result.Problems) {
        std::fprintf(out, "%s: %s: %s\n", TagOf(problem.What), problem.Shown.c_str(),
                     problem.Text.c_str());
    }

    // The closing line: what differs, then what stayed the same.
    const int status = result.Status();
    const std::string packages = result.Old.Shown + " -> " + result.New.Shown;
    const std::string unchanged = Format("%s unchanged", GroupDigits(result.Unchanged).c_str());
    // This status means that there are no changes and no problems, so the unchanged files are all
    // the files compared and no other count is needed.
    if (status == kStatusOk) {
        std::fprintf(out, "%s: the same contents, %s file%s unchanged\n", packages.c_str(),
                     GroupDigits(result.Unchanged).c_str(), result.Unchanged == 1 ? "" : "s");
        return status;
    }
    // The counts of added, removed, changed and unchanged are printed even when zero, for example
    // "header changed, 1 added, 0 removed, 2 changed, 5 unchanged". The parts appended below
    // appear only when they count something.
    std::string counts = result.HeaderChanges.empty() ? "" : "header changed, ";
    counts +=
        Format("%s added, %s removed, %s changed, %s", GroupDigits(result.Added.size()).c_str(),
               GroupDigits(result.Removed.size()).c_str(),
               GroupDigits(result.Changed.size()).c_str(), unchanged.c_str());
    // A file that could not be read is in neither the changed nor the unchanged count; without
    // this part it would be absent from the totals.
    const uint64_t unread = CountOf(result, DiffProblem::Kind::Unreadable);
    if (unread > 0) {
        counts += Format(", %s not compared", GroupDigits(unread).c_str());
    }
    const uint64_t missing = CountOf(result, DiffProblem::Kind::NotInEither);
    if (missing > 0) {
        counts += Format(", %s name%s in neither package", GroupDigits(missing).c_str(),
                         missing == 1 ? "" : "s");
    }
    std::fprintf(out, "%s: %s\n", packages.c_str(), counts.c_str());
    return status;
}

// Both sides are written in full even when names were given and the header was not compared.
void WriteSide(JsonWriter& json, const char* key, const DiffSide& side, NameCodec& codec) {
    const Header& h = side.Fields;
    json.BeginObject(key);
    json.HostText("package", side.Shown);
    json.Number("length", side.Length);
    WriteVersionAndCode(json, h, codec);
    json.Number("file_count", h.FileInfoCount);
    json.Number("chunk_count", h.ChunkInfoCount);
    json.Number("packet_count", h.PacketInfoCount);
    json.EndObject();
}

// Which lengths a list of files tells: a file's one package's, or both.
enum class Lengths { Old, New, Both };

// One list of files: its count, then each file with its name and lengths.
void WriteFiles(JsonWriter& json, const char* key, const std::vector<DiffFile>& files,
                Lengths lengths, NameCodec& codec) {
    json.BeginObject(key);
    json.Number("file_count", files.size());
    json.BeginArray("files");
    for (const DiffFile& file : files) {
        json.BeginObject();
        // The name goes out from its packed bytes through the codec, not from Shown, which is the
        // form meant for the text lines.
        json.Name("name", codec, reinterpret_cast<const uint8_t*>(file.Raw.data()),
                  file.Raw.size());
        if (lengths == Lengths::Both) {
            json.Number("old_length", file.OldLength);
            json.Number("new_length", file.NewLength);
            // The member is present for each changed file: an object when the bytes differ, null
            // when the lengths do. A reader of the document can thus tell the two cases apart
            // without comparing lengths.
            if (file.BytesDiffer) {
                json.BeginObject("first_difference");
                json.Number("chunk", ChunkOf(file.FirstDifference));
                json.Number("offset", file.FirstDifference);
                json.EndObject();
            } else {
                json.Null("first_difference");
            }
        } else {
            // Only the length on the file's own side was filled in by the comparison; the other
            // still holds its default 0.
            json.Number("length", lengths == Lengths::Old ? file.OldLength : file.NewLength);
        }
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

int ShowJson(const DiffResult& result, Console& io) {
    NameCodec& codec = *io.Codec;
    const int status = result.Status();
    JsonWriter json(io.Out);
    json.BeginDocument("diff");
    WriteSide(json, "old", result.Old, codec);
    WriteSide(json, "new", result.New, codec);
    json.Bool("same", status == kStatusOk);
    json.Signed("status", status);
    // Null says that the header was left out because names were given; an empty array says that it
    // was compared and nothing differs.
    if (result.HeaderCompared) {
        json.BeginArray("header_changes");
        for (HeaderFact fact : result.HeaderChanges) {
            // An element of an array has no key, hence the null pointer.
            json.String(nullptr, KeyOf(fact));
        }
        json.EndArray();
    } else {
        json.Null("header_changes");
    }
    WriteFiles(json, "added", result.Added, Lengths::New, codec);
    WriteFiles(json, "removed", result.Removed, Lengths::Old, codec);
    WriteFiles(json, "changed", result.Changed, Lengths::Both, codec);
    json.BeginObject("unchanged");
    json.Number("file_count", result.Unchanged);
    json.EndObject();
    json.Number("problem_count", result.Problems.size());
    json.BeginArray("problems");
    for (const DiffProblem& problem : result.Problems) {
        json.BeginObject();
        json.String("kind", TagOf(problem.What));
        json.Text("text", problem.Text);
        json.BeginArray("paths");
        json.BeginObject();
        // The two kinds hold different text in Path: the bytes of a packed name, which need the
        // codec, or a name from the command line, which is host text already.
        if (problem.What == DiffProblem::Kind::Unreadable) {
            json.Name("path", codec, reinterpret_cast<const uint8_t*>(problem.Path.data()),
                      problem.Path.size());
        } else {
            json.HostText("path", problem.Path);
        }
        json.EndObject();
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    // A document that did not reach its output matters more than what the comparison found, so
    // this status takes the place of the result's.
    if (!json.Finish()) {
        return io.OutputNotWritten();
    }
    return status;
}

} // namespace

int DiffOf(ByteSource& oldSource, ByteSource& newSource, const DiffOptions& options, Console& io) {
    DiffResult result;
    const int status =
        ComparePackages(oldSource, options.Old, newSource, options.New, options.Names, io, &result);
    // The result is shown only once it is complete, so a comparison that fails midway leaves no
    // partial lines or document behind. Its error line has been printed by then.
    if (status != kStatusOk) {
        return status;
    }
    return options.Json ? ShowJson(result, io) : ShowText(result, io);
}

// The calls are nested because both sources must be open at the same time: the new package is
// opened inside the callback that holds the old one. The innermost status is handed out through
// both.
int RunDiff(const DiffOptions& options, Console& io) {
    return WithPackageFile(options.Old, io, [&](ByteSource& oldSource) {
        return WithPackageFile(options.New, io, [&](ByteSource& newSource) {
            return DiffOf(oldSource, newSource, options, io);
        });
    });
}

} // namespace qdx
