/*
 * Checks a campaign in its game folder before it is packed and reports what was found.
 * RunPackCheck makes the game folder the current one, has CheckCampaign fill a single result
 * there, and writes that result to the standard output, as text through Print or as JSON through
 * CheckJson. A page, when asked for, is written last from the same result. The status returned
 * tells problems in the campaign apart from a game folder that cannot be entered and from output
 * that cannot be written.
 */
#include "qdx/checks/PackCheck.h"

#include "catalog/CampaignCheck.h"
#include "platform/Platform.h"
#include "qdx/checks/CheckReport.h"
#include "qdx/checks/CheckWording.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/common/Json.h"
#include "qdx/common/TextFormat.h"

#include <cstdio>

namespace qdx {

namespace {

// The problem and note sections are left out when they have nothing to show; the plan and the
// verdict are printed in either case.
void Print(const CampaignCheckResult& result, const std::string& name, FILE* out) {
    if (!result.Problems.empty()) {
        std::fprintf(out, "Problems (the packer ends with the status of the first):\n");
        for (const CampaignProblem& problem : result.Problems) {
            std::fprintf(out, "  status %s: %s\n", StatusText(problem.Status).c_str(),
                         problem.What.c_str());
            for (const std::string& line : PathLines(problem.Path)) {
                std::fprintf(out, "      %s\n", EscapeControls(line).c_str());
            }
            // No advice is an empty string rather than null: the test below reads the first
            // character straight away.
            const char* advice = AdviceFor(problem.Status, problem.Path);
            if (*advice != '\0') {
                std::fprintf(out, "    %s\n", advice);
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
    for (const auto& [label, value] : PlanRows(result)) {
        // Labels are padded to 15 columns, so one of 5 letters is followed by 10 spaces. A label
        // of 15 or more would run straight into its value.
        std::fprintf(out, "  %-15s%s\n", label.c_str(), value.c_str());
    }
    std::fprintf(out, "%s\n", Verdict(result, name).c_str());
}

// Each path gets an object of its own because PutHostText writes under a key. No paths give an
// empty array.
Json PathsJson(const std::vector<std::string>& paths) {
    Json list = Json::array();
    for (const std::string& path : paths) {
        Json entry = Json::object();
        PutHostText(entry, "path", path);
        list.push_back(std::move(entry));
    }
    return list;
}

Json CheckJson(const CampaignCheckResult& result, const std::string& name, int status) {
    Json doc = {{"command", "check"}};
    PutHostText(doc, "campaign", name);
    PutHostText(doc, "package", result.PackageName);
    doc["ok"] = result.Problems.empty();
    doc["status"] = status;
    // The status above is the check's own; this one is the first problem's, so problems with
    // statuses 5 and 9 give 5.
    doc["packer_status"] = result.Problems.empty() ? Json(0) : Json(result.Problems.front().Status);
    Json problems = Json::array();
    for (const CampaignProblem& problem : result.Problems) {
        // Linux keeps only the low 8 bits of an exit status, so 300 is seen there as 44 and 256 as
        // 0.
        Json entry = {{"kind", ProblemKindOf(problem.Status, problem.Path)},
                      {"status", problem.Status},
                      {"status_on_linux", problem.Status & 0xFF}};
        PutText(entry, "what", problem.What);
        entry["paths"] = PathsJson(PathLines(problem.Path));
        PutText(entry, "advice", AdviceFor(problem.Status, problem.Path));
        problems.push_back(std::move(entry));
    }
    doc["problems"] = std::move(problems);
    const CampaignNotes& notes = result.Notes;
    doc["notes"] = {{"unrecognized", PathsJson(notes.Unrecognized)},
                    {"ignored", notes.Ignored},
                    {"not_entered", PathsJson(notes.NotEntered)},
                    {"empty_folders", PathsJson(notes.EmptyRoots)}};
    const CampaignPlan& plan = result.Plan;
    // Unknown free space makes the last two values null, which a reader can tell from 0 or false.
    // Exactly as many free bytes as the peak needs counts as enough.
    doc["plan"] = {
        {"files", plan.Files},
        {"bytes", plan.Bytes},
        {"chunks", plan.Chunks},
        {"header_copies", plan.HeaderCopies},
        {"header_bytes", plan.HeaderBytes},
        {"package_length", plan.PackageLength},
        {"padding", plan.Padding},
        {"peak_disk", plan.PeakDisk},
        {"free_bytes", plan.FreeKnown ? Json(plan.FreeBytes) : Json(nullptr)},
        {"enough_space", plan.FreeKnown ? Json(plan.FreeBytes >= plan.PeakDisk) : Json(nullptr)}};
    return doc;
}

} // namespace

// Changes the current folder of the whole process. It stays in the game folder after a run without
// a page.
int RunPackCheck(const PackCheckOptions& options, Console& io) {
    std::string name;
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
    if (!plat::ChangeFolder(options.GameFolder.c_str())) {
        io.Error("the game folder " + options.GameFolder + " cannot be read");
        return kStatusNoGameFolder;
    }
    // Given no folder, so the change of folder has to come first. Null stands for an option that
    // was not given; an empty text that was given is still passed on.
    const CampaignCheckResult result =
        CheckCampaign(name, options.HasCode ? options.Code.c_str() : nullptr,
                      options.HasVersion ? options.Version.c_str() : nullptr);
    const int status = result.Problems.empty() ? kStatusOk : kStatusProblems;
    if (options.Json) {
        if (!WriteJson(CheckJson(result, name, status), io.Out)) {
            io.Error("the standard output cannot be written");
            return kStatusCannotWrite;
        }
    } else {
        Print(result, name, io.Out);
        // Print does not look at what fprintf returns. Buffered text may fail only when it is
        // flushed, on a full disk for instance, and ferror still remembers a failure from an
        // earlier write.
        if (std::fflush(io.Out) != 0 || std::ferror(io.Out) != 0) {
            io.Error("the standard output cannot be written");
            return kStatusCannotWrite;
        }
    }
    // Going back comes first, and its failure skips the page: a relative path would otherwise land
    // in the game folder. By now the text or JSON is already out, and a failure here replaces the
    // check's own status.
    if (!options.Html.empty() && (!plat::ChangeFolder(started) ||
                                  !WriteCheckReport(result, name, options.Html, *io.Codec))) {
        io.Error("the report " + options.Html + " cannot be written");
        return kStatusCannotWrite;
    }
    return status;
}

} // namespace qdx
