/*
 * Builds the HTML page for a campaign checked before packing. The planned files and the package's
 * own records go into a byte tree, the problems, plan and notes go into a page that points at that
 * tree, and the rendered page is written to the given path. The tree has to outlive the call to
 * RenderReport, since the page holds only its address.
 */
#include "qdx/check/CheckReport.h"

#include "qdx/check/CheckWording.h"
#include "qdx/common/TextFormat.h"
#include "qdx/inspect/ByteTree.h"
#include "qdx/inspect/HtmlReport.h"
#include "qdx/inspect/PackageReport.h"

namespace qdx {

bool WriteCheckReport(const CampaignCheckResult& result, const std::string& name,
                      const std::string& path, NameCodec& codec) {
    ByteTree tree;
    for (const PlannedFile& file : result.Files) {
        tree.AddFile(ShownComponents(codec, file.Name), file.Length + file.HeaderLen,
                     file.HeaderLen, PaddingOf(file.Length, result.ChunkSize, result.Alignment),
                     KindOfName(file.Name));
    }
    const CampaignPlan& plan = result.Plan;
    // The header copies are already counted with their files above, so they are taken out of the
    // records here. The comparison keeps the unsigned subtraction from wrapping.
    const uint64_t copies = plan.HeaderBytes;
    tree.AddFile({kRecordsLabel}, plan.RecordBytes > copies ? plan.RecordBytes - copies : 0, 0,
                 plan.DataBase - plan.RecordBytes, FileKind::Records);

    ReportPage page;
    page.Title = result.PackageName;
    page.Kind = "Check before packing: the package planned";
    page.Verdict = Verdict(result, name);
    page.Failed = !result.Problems.empty();
    for (const CampaignProblem& problem : result.Problems) {
        ReportProblem shown{StatusText(problem.Status), problem.What, {}, AdviceFor(problem.Kind)};
        for (const std::string& line : PathLines(problem.Path)) {
            shown.Paths.push_back(EscapeControls(line));
        }
        page.Problems.push_back(std::move(shown));
    }
    page.FactsHeading = "Plan";
    page.Facts = PlanRows(result);
    page.Notes = NoteLines(result.Notes);
    page.Alignment = result.Alignment;
    page.Bytes = &tree;
    return WriteReportFile(path, RenderReport(page));
}

} // namespace qdx
