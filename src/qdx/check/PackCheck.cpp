/*
 * Runs the check of a campaign and tells its one result as text or JSON, and on request also as an
 * HTML page. RunCheck joins the name, enters the game folder, has CheckCampaign make the result,
 * writes the main output, then returns to the starting folder to write the page. The current
 * folder is shared state of the whole process, so the order of these steps decides what each
 * relative path refers to. The helpers above RunCheck only read the result.
 */
#include "qdx/check/PackCheck.h"

#include "catalog/CampaignCheck.h"
#include "platform/Disk.h"
#include "platform/FileId.h"
#include "qdx/check/CheckWording.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/common/JsonWriter.h"
#include "qdx/common/PageFile.h"
#include "qdx/common/TextFormat.h"
#include "qdx/inspect/ByteTree.h"
#include "qdx/inspect/HtmlReport.h"

#include <cctype>
#include <cerrno>
#include <cstdio>

namespace qdx {

namespace {

// No write is tested here; RunCheck flushes the stream afterwards and looks at its error flag once
// for the whole text.
void Print(const CampaignCheckResult& result, const std::string& name, const Console& io) {
    FILE* out = io.Out;
    if (!result.Problems.empty()) {
        std::fprintf(out, "Problems (the packer ends with the status of the first):\n");
        for (const CampaignProblem& problem : result.Problems) {
            std::fprintf(out, "  status %s: %s\n", StatusText(problem.Status).c_str(),
                         problem.What.c_str());
            for (const std::string& line : PathLines(problem)) {
                std::fprintf(out, "      %s\n", EscapeControls(line).c_str());
            }
            const std::string advice = AdviceFor(problem);
            if (!advice.empty()) {
                std::fprintf(out, "    %s\n", advice.c_str());
            }
        }
    }
    const std::vector<std::string> notes = NoteLines(result.Notes);
    if (!notes.empty()) {
        std::fprintf(out, "Notes:\n");
        for (const std::string& line : notes) {
            std::fprintf(out, "  %s\n", line.c_str());
        }
    }
    std::fprintf(out, "Plan:\n");
    for (const auto& [label, value] : PlanRows(result, io.HumanSizes)) {
        // The label column is 15 wide: the longest label, "header copies", has 13 characters and
        // keeps two spaces before its value.
        std::fprintf(out, "  %-15s%s\n", label.c_str(), value.c_str());
    }
    std::fprintf(out, "%s\n", Verdict(result, name).c_str());
}

// An empty list still writes its key with an empty array, so scripts need not test whether the key
// is there.
void WritePaths(JsonWriter& json, const char* key, const std::vector<std::string>& paths) {
    json.BeginArray(key);
    for (const std::string& path : paths) {
        json.BeginObject();
        json.HostText("path", path);
        json.EndObject();
    }
    json.EndArray();
}

// Two statuses are told apart: "status" is the check's own, handed in by RunCheck, and
// "packer_status" is the one the packer would end with, that of the first problem or 0. Sizes are
// written as plain byte counts, whatever the setting for human sizes.
void WriteCheckJson(JsonWriter& json, const CampaignCheckResult& result, const std::string& name,
                    int status) {
    json.BeginDocument("check");
    json.HostText("campaign", name);
    json.HostText("package", result.PackageName);
    json.Bool("ok", result.Problems.empty());
    json.Signed("status", status);
    json.Signed("packer_status", result.Problems.empty() ? 0 : result.Problems.front().Status);
    json.Number("problem_count", result.Problems.size());
    json.BeginArray("problems");
    for (const CampaignProblem& problem : result.Problems) {
        json.BeginObject();
        json.String("kind", ProblemKindName(problem.Kind));
        json.Text("text", problem.What);
        WritePaths(json, "paths", PathLines(problem));
        json.Signed("status", problem.Status);
        // The low eight bits, as a Linux shell sees them: 677 is written here as 165.
        json.Signed("status_on_linux", problem.Status & 0xFF);
        json.Text("advice", AdviceFor(problem));
        json.EndObject();
    }
    json.EndArray();
    const CampaignNotes& notes = result.Notes;
    json.BeginObject("notes");
    WritePaths(json, "unrecognized", notes.Unrecognized);
    json.Number("ignored_file_count", notes.Ignored);
    WritePaths(json, "not_entered", notes.NotEntered);
    WritePaths(json, "empty_folders", notes.EmptyRoots);
    json.BeginArray("without_copy");
    for (const CampaignNotes::Sprite& sprite : notes.WithoutCopy) {
        json.BeginObject();
        json.HostText("path", sprite.Path);
        json.Bool("no_hedr", sprite.NoHeader);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    const CampaignPlan& plan = result.Plan;
    json.BeginObject("plan");
    json.Number("file_count", plan.Files);
    json.Number("bytes", plan.Bytes);
    json.Number("chunk_count", plan.Chunks);
    json.Number("header_copy_count", plan.HeaderCopies);
    json.Number("header_copy_bytes", plan.HeaderBytes);
    json.Number("package_length", plan.PackageLength);
    json.Number("padding", plan.Padding);
    json.Number("peak_disk", plan.PeakDisk);
    // Null keeps "not known" apart from a real 0 or false. Both keys are written either way, so
    // the document keeps its shape.
    if (plan.FreeKnown) {
        json.Number("free_bytes", plan.FreeBytes);
        json.Bool("enough_space", plan.FreeBytes >= plan.PeakDisk);
    } else {
        json.Null("free_bytes");
        json.Null("enough_space");
    }
    json.EndObject();
    json.EndObject();
}

// The package or the campaign's file that is the file id, in the game
// folder; empty when none is.
std::string CampaignFileAt(const CampaignCheckResult& result, const plat::FileId& id) {
    // One variable is filled again by each lookup. The && makes sure it is compared only after its
    // lookup succeeded, so an id left from an earlier file cannot match.
    plat::FileId other;
    if (plat::PathFileId(result.PackageName.c_str(), &other) && other == id) {
        return "the package " + result.PackageName;
    }
    for (const PlannedFile& file : result.Files) {
        if (plat::FoundFileId(file.FoundPath.c_str(), &other) && other == id) {
            return "the campaign's file " + file.FoundPath;
        }
    }
    return "";
}

// Whether the words look like the packer's arguments (code, version, then
// the name: "NW 1.0.3 Northern Winds") rather than a name alone: a first
// word of at most two characters, then a version of digits and dots, and no
// code or version given as options.
bool InPackerOrder(const PackCheckOptions& options) {
    // At least three words are needed, so that something is left for the name after code and
    // version. The size test comes first because the next ones read Name[0] and Name[1].
    if (options.HasCode || options.HasVersion || options.Name.size() < 3 ||
        options.Name[0].empty() || options.Name[0].size() > 2) {
        return false;
    }
    const std::string& version = options.Name[1];
    // "Go West Now" remains a name, since "West" does not start with a digit, and so does "Go 2nd
    // Wave", since "2nd" holds letters. The cast is needed because isdigit is undefined for
    // negative char values.
    return !version.empty() && std::isdigit(static_cast<unsigned char>(version[0])) != 0 &&
           version.find_first_not_of("0123456789.") == std::string::npos;
}

// The page: the problems, the notes and the plan, and the package planned.
std::string CheckReport(const CampaignCheckResult& result, const std::string& name,
                        NameCodec& codec) {
    ByteTree tree;
    for (const PlannedFile& file : result.Files) {
        tree.AddFile(ShownComponents(codec, file.Name), file.Length + file.HeaderLen,
                     file.HeaderLen, PaddingOf(file.Length, result.ChunkSize, result.Alignment),
                     KindOfName(file.Name));
    }
    const CampaignPlan& plan = result.Plan;
    // Each file's entry above already includes its header copy, so the records keep only the rest:
    // 5000 record bytes with 3000 of copies leave 2000. If the copies are not smaller, the entry
    // gets 0 instead of a wrapped value.
    const uint64_t copies = plan.HeaderBytes;
    tree.AddFile({kRecordsLabel}, plan.RecordBytes > copies ? plan.RecordBytes - copies : 0, 0,
                 plan.DataBase - plan.RecordBytes, FileKind::Records);

    ReportPage page;
    page.Title = EscapeControls(result.PackageName);
    page.Kind = "Check before packing: the package planned";
    page.Verdict = Verdict(result, name);
    page.Failed = !result.Problems.empty();
    for (const CampaignProblem& problem : result.Problems) {
        ReportProblem shown{StatusText(problem.Status), problem.What, {}, AdviceFor(problem)};
        for (const std::string& line : PathLines(problem)) {
            shown.Paths.push_back(EscapeControls(line));
        }
        page.Problems.push_back(std::move(shown));
    }
    page.FactsHeading = "Plan";
    // The page is given sizes in their plain form, whatever io.HumanSizes says.
    page.Facts = PlanRows(result, false);
    page.Notes = NoteLines(result.Notes);
    page.Alignment = result.Alignment;
    page.Bytes = &tree;
    return RenderReport(page);
}

} // namespace

// Returns early with a usage, folder or output status when a step fails; otherwise the status says
// whether problems were found. A failure to write the page replaces that status, even though the
// text or JSON is already out by then.
int RunCheck(const PackCheckOptions& options, Console& io) {
    if (InPackerOrder(options)) {
        std::string rest;
        // The words after code and version are the name, so "NW 1.0.3 Northern Winds" is answered
        // with a command line that can be used as it is, with "Northern Winds" in quotes.
        for (size_t k = 2; k < options.Name.size(); ++k) {
            rest += (rest.empty() ? "" : " ") + options.Name[k];
        }
        io.Error("check takes the campaign's name alone, and the code and the version as options: "
                 "check " +
                 options.GameFolder + " \"" + rest + "\" --code " + options.Name[0] +
                 " --campaign-version " + options.Name[1]);
        return kStatusUsage;
    }
    std::string name;
    // Single spaces join the words, so a name gives the same result quoted as one argument or
    // typed as several.
    for (const std::string& word : options.Name) {
        name += (name.empty() ? "" : " ") + word;
    }
    // The page is written where the command line names it: from the folder
    // the check started in.
    char started[4096];
    if (!options.Html.empty() && !plat::CurrentFolder(started, sizeof started)) {
        io.Error("the report " + options.Html + " cannot be written");
        return kStatusCannotWrite;
    }
    // A page that is there already is never one of the campaign's files.
    plat::FileId page;
    // This has to come before the change of folder, or a relative page path would be looked up in
    // the game folder. The id identifies the file itself, so a different spelling of the same path
    // is still recognized later.
    const bool pageThere = !options.Html.empty() && ExistingFileId(options.Html, &page);
    // Cleared so that errno, if looked at after a failure, does not hold a value from an earlier
    // call.
    errno = 0;
    if (!plat::ChangeFolder(options.GameFolder.c_str())) {
        return io.GameFolderUnreadable(options.GameFolder);
    }
    // A null pointer means that no code or version was given, which differs from one given as an
    // empty string.
    const CampaignCheckResult result =
        CheckCampaign(name, options.HasCode ? options.Code.c_str() : nullptr,
                      options.HasVersion ? options.Version.c_str() : nullptr);
    // Tested before anything is printed, so a refused page leaves no output that looks like a
    // finished check. It also runs while the game folder is current, the folder in which the
    // result was made.
    if (pageThere) {
        const std::string replaced = CampaignFileAt(result, page);
        if (!replaced.empty()) {
            io.Error("the report " + options.Html + " would replace " + replaced);
            return kStatusCannotWrite;
        }
    }
    const int status = result.Problems.empty() ? kStatusOk : kStatusProblems;
    if (options.Json) {
        JsonWriter json(io.Out);
        WriteCheckJson(json, result, name, status);
        if (!json.Finish()) {
            return io.OutputNotWritten();
        }
    } else {
        Print(result, name, io);
        // Output may sit in the stream's buffer, so a full disk can show up only at the flush;
        // ferror also catches a write that failed earlier.
        if (std::fflush(io.Out) != 0 || std::ferror(io.Out) != 0) {
            return io.OutputNotWritten();
        }
    }
    if (!options.Html.empty()) {
        // Goes back so that a relative page path means what it meant on the command line.
        if (!plat::ChangeFolder(started)) {
            io.Error("the report " + options.Html + " cannot be written");
            return kStatusCannotWrite;
        }
        const int written = WritePage(options.Html, CheckReport(result, name, *io.Codec), io);
        if (written != kStatusOk) {
            return written;
        }
    }
    return status;
}

} // namespace qdx
