/*
 * Turns the statuses, notes and plan of a campaign check into words. AdviceFor and ProblemKindOf
 * choose by the same status and path tests, so a change to one usually needs the same change in
 * the other. Verdict builds on StatusText, and the lines made from notes, the package name and the
 * campaign name pass through EscapeControls. PathLines is the exception: it returns its pieces
 * raw, and the caller escapes them.
 */
#include "qdx/checks/CheckWording.h"

#include "console/PackerStatus.h"
#include "qdx/common/TextFormat.h"

namespace qdx {

namespace {

using ull = unsigned long long;

// Whether a path names something in the game folder itself: a build's own
// file, or the package.
bool InGameFolder(const std::string& path) {
    // Both separators are tested, so the answer does not depend on the path's style. An empty path
    // counts as being in the game folder.
    return path.find('/') == std::string::npos && path.find('\\') == std::string::npos;
}

} // namespace

// Returns string literals, so the caller may keep the pointer and never frees it.
const char* AdviceFor(int status, const std::string& path) {
    switch (status) {
    case kStatusBadCode:
        return "Give a code of exactly two characters.";
    case kStatusTooLong:
        // One status covers two problems, told apart by the path's length alone: 12 characters or
        // more are taken as a campaign name, while 11 or fewer, or none, give the advice about the
        // version.
        return path.size() > 11 ? "Choose a shorter name, and rename the settings file and the "
                                  "content folders to it."
                                : "Give a version of at most 11 characters, such as 1.2.0.4.";
    case kStatusVersionCharacter:
        return "Use digits and dots only.";
    case kStatusVersionDots:
        return "Give two to four numbers separated by dots.";
    case kStatusVersionDot:
        return "Remove the doubled or leading dot.";
    case kStatusNullPointer:
        // The same status means something in the way of the build when the path is a bare name,
        // and an unusable source file when it has folders.
        return InGameFolder(path)
                   ? "Remove what has that name in the game folder, and make sure that you may "
                     "write in it."
                   : "Make it an ordinary file that you may read (not a pipe, socket, device or "
                     "broken link), or move it out of the campaign's folders.";
    case kStatusReadError:
        return "Give yourself permission to read it, and check the disk.";
    case kStatusTooLarge:
        return "Split the file, or move files out of the campaign until it fits.";
    case kStatusCaseDuplicate:
        return "Rename or remove one of them.";
    case kStatusNameRefused:
        return "Rename it.";
    case kStatusNoOutput:
        return "Remove or make writable what is in the way, or choose another name.";
    case kStatusNoCampaign:
        return "Check that the name you gave is that of the settings file in "
               "Data\\CampaignData.";
    case kFatalStatus:
        return "Shorten the path (folder and file names), or make the file readable.";
    // A status without advice gives an empty string, not null, so the result can be used as text
    // directly.
    default:
        return "";
    }
}

// Scripts compare these tags, so changing one changes the output they rely on.
const char* ProblemKindOf(int status, const std::string& path) {
    switch (status) {
    case kStatusBadCode:
        return "code";
    case kStatusTooLong:
        // Must split at the same length as AdviceFor, or the tag and the advice would speak of
        // different problems.
        return path.size() > 11 ? "campaign-name-too-long" : "version-too-long";
    // The three version statuses share one tag, though each has its own advice.
    case kStatusVersionCharacter:
    case kStatusVersionDots:
    case kStatusVersionDot:
        return "version";
    case kStatusNullPointer:
        return InGameFolder(path) ? "in-the-way" : "special-file";
    case kStatusReadError:
        return "unreadable";
    case kStatusTooLarge:
        return "too-large";
    case kStatusCaseDuplicate:
        return "case-twins";
    case kStatusNameRefused:
        return "name-refused";
    case kStatusNoOutput:
        return "no-package";
    case kStatusNoCampaign:
        return "no-settings";
    case kFatalStatus:
        return "name-too-long";
    // A status not listed above still gets a tag, even though its advice is empty.
    default:
        return "scan-ended";
    }
}

std::string StatusText(int status) {
    // A Linux shell sees only the low eight bits of an exit status. A value from 0 to 255 is
    // unchanged by the mask and printed alone; 256 gives "256 (0 on Linux)" and -1 gives "-1 (255
    // on Linux)".
    return (status & 0xFF) == status ? Format("%d", status)
                                     : Format("%d (%d on Linux)", status, status & 0xFF);
}

std::vector<std::string> PathLines(const std::string& path) {
    std::vector<std::string> lines;
    size_t from = 0;
    // An empty path gives no lines. Since from may equal the size, a trailing line break gives a
    // last empty line: "a\n" becomes "a" and "".
    while (!path.empty() && from <= path.size()) {
        const size_t end = path.find('\n', from);
        lines.push_back(
            path.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) {
            break;
        }
        from = end + 1;
    }
    return lines;
}

// Unrecognized files, files not entered and empty folders get a line for each path, but ignored
// files only a single line with their count, and none when the count is 0.
std::vector<std::string> NoteLines(const CampaignNotes& notes) {
    std::vector<std::string> lines;
    for (const std::string& path : notes.Unrecognized) {
        lines.push_back("not packed, a type the game does not read: " + EscapeControls(path));
    }
    if (notes.Ignored > 0) {
        lines.push_back(Format("not packed, without a note: %llu .QDW or .SCC file%s",
                               static_cast<ull>(notes.Ignored), notes.Ignored == 1 ? "" : "s"));
    }
    for (const std::string& path : notes.NotEntered) {
        lines.push_back("not packed, only .qdm files directly in the maps folder are: " +
                        EscapeControls(path));
    }
    for (const std::string& folder : notes.EmptyRoots) {
        lines.push_back("adds nothing to the package: " + EscapeControls(folder));
    }
    return lines;
}

std::vector<std::pair<std::string, std::string>> PlanRows(const CampaignCheckResult& result) {
    const CampaignPlan& plan = result.Plan;
    std::vector<std::pair<std::string, std::string>> rows;
    rows.emplace_back("files", Format("%llu, ", static_cast<ull>(plan.Files)) +
                                   GroupDigits(plan.Bytes) + " bytes");
    rows.emplace_back("chunks", Format("%llu", static_cast<ull>(plan.Chunks)));
    rows.emplace_back("header copies", Format("%llu, ", static_cast<ull>(plan.HeaderCopies)) +
                                           GroupDigits(plan.HeaderBytes) + " bytes");
    // An empty package would divide by zero, so its share is set to 0. Otherwise 512 bytes of
    // padding in a package of 2048 are shown as 25.0%.
    const double share = plan.PackageLength == 0 ? 0.0
                                                 : 100.0 * static_cast<double>(plan.Padding) /
                                                       static_cast<double>(plan.PackageLength);
    rows.emplace_back("package", EscapeControls(result.PackageName) + ", " +
                                     GroupDigits(plan.PackageLength) + " bytes, of which " +
                                     GroupDigits(plan.Padding) +
                                     Format(" bytes (%.1f%%) padding", share));
    // FreeBytes is used only when FreeKnown is set; otherwise the row still gives the peak but
    // makes no judgement.
    if (plan.FreeKnown) {
        rows.emplace_back("disk space",
                          GroupDigits(plan.PeakDisk) + " bytes at the build's peak, " +
                              GroupDigits(plan.FreeBytes) + " bytes free: " +
                              (plan.FreeBytes >= plan.PeakDisk ? "enough" : "NOT enough"));
    } else {
        rows.emplace_back("disk space", GroupDigits(plan.PeakDisk) +
                                            " bytes at the build's peak, free space unknown");
    }
    return rows;
}

std::string Verdict(const CampaignCheckResult& result, const std::string& name) {
    if (result.Problems.empty()) {
        return "OK: " + EscapeControls(name) + " can be packed";
    }
    // All problems are counted, but the status is that of the first one, so the order of Problems
    // decides what is announced: two problems with statuses 5 and 7 give "2 problems" and status
    // 5.
    return "FAILED: " + EscapeControls(name) +
           Format(": %llu problem%s; the packer would end with status ",
                  static_cast<ull>(result.Problems.size()),
                  result.Problems.size() == 1 ? "" : "s") +
           StatusText(result.Problems.front().Status);
}

} // namespace qdx
