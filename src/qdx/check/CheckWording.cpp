/*
 * Puts the result of a campaign check into words. A problem's kind selects its advice and its
 * script tag, its status and paths become short texts, and the notes and the plan become ready
 * lines. The functions share no state and only read what they are given, so the text, JSON and
 * page writers can call them in whatever order suits them. Note lines, the package row and the
 * verdict come back with control characters already escaped, while PathLines returns paths as they
 * are.
 */
#include "qdx/check/CheckWording.h"

#include "console/PackerStatus.h"
#include "qdx/common/TextFormat.h"

namespace qdx {

namespace {

using ull = unsigned long long;

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added. The return after it serves a value outside the enumeration.
const char* KindAdvice(ProblemKind kind) {
    switch (kind) {
    case ProblemKind::Code:
        return "Give a code of exactly two characters.";
    case ProblemKind::SealTime:
        return "Give the seconds since 1970 as a decimal number, or leave it unset.";
    case ProblemKind::CampaignNameTooLong:
        return "Choose a shorter name, and rename the settings file and the content folders to "
               "it.";
    case ProblemKind::VersionTooLong:
        return "Give a version of at most 11 characters, such as 1.2.0.4.";
    case ProblemKind::Version:
        return "Give two to four numbers of digits separated by single dots, such as 1.2.0.4.";
    case ProblemKind::FolderLock:
        return "Make sure that you may list the game folder and write in it, and that nothing "
               "named Olvex_campaign_build.lock is a folder or link there.";
    case ProblemKind::InTheWay:
        return "Remove what has that name in the game folder, and make sure that you may write "
               "in it.";
    case ProblemKind::SpecialFile:
        return "Make it an ordinary file that you may read (not a pipe, socket, device or broken "
               "link), or move it out of the campaign's folders.";
    case ProblemKind::Unreadable:
        return "Give yourself permission to read it, and check the disk.";
    case ProblemKind::TooLarge:
        return "Split the file, or move files out of the campaign until it fits.";
    case ProblemKind::CaseTwins:
        return "Rename or remove one of them.";
    case ProblemKind::NameRefused:
        return "Rename it.";
    case ProblemKind::CodePage:
        return "Set OLVEX_CODEPAGE to the code page of the game's Windows, or leave it unset.";
    case ProblemKind::NoPackage:
        return "Remove or make writable what is in the way, or choose another name.";
    case ProblemKind::NoSettings:
        return "Check that the name you gave is that of the settings file in "
               "Data\\CampaignData.";
    case ProblemKind::NameTooLong:
        return "Shorten the path (folder and file names) below 80 characters.";
    case ProblemKind::PathTooLong:
        return "Move the folder higher up, or shorten the names on its way.";
    case ProblemKind::FolderLoop:
        return "Remove the link, or point it at a folder that does not hold it.";
    case ProblemKind::HeaderCopyUnopened:
        return "Make it an ordinary file that you may read, or move it out of the campaign's "
               "folders.";
    case ProblemKind::DiskSpace:
        return "Free space on that disk, or build in a copy of the game folder on a larger one.";
    // There is nothing an author can do by kind alone; the empty text makes the text output leave
    // out the advice line.
    case ProblemKind::ScanEnded:
        return "";
    }
    return "";
}

} // namespace

std::string AdviceFor(const CampaignProblem& problem) {
    return problem.Advice.empty() ? KindAdvice(problem.Kind) : problem.Advice;
}

// These tags go into the JSON document as "kind", so changing an existing one breaks scripts that
// compare it. A new kind needs a case here as well as in KindAdvice, or it is reported under the
// fallback tag.
const char* ProblemKindName(ProblemKind kind) {
    switch (kind) {
    case ProblemKind::Code:
        return "code";
    case ProblemKind::SealTime:
        return "seal-time";
    case ProblemKind::CampaignNameTooLong:
        return "campaign-name-too-long";
    case ProblemKind::VersionTooLong:
        return "version-too-long";
    case ProblemKind::Version:
        return "version";
    case ProblemKind::FolderLock:
        return "folder-lock";
    case ProblemKind::InTheWay:
        return "in-the-way";
    case ProblemKind::SpecialFile:
        return "special-file";
    case ProblemKind::Unreadable:
        return "unreadable";
    case ProblemKind::TooLarge:
        return "too-large";
    case ProblemKind::CaseTwins:
        return "case-twins";
    case ProblemKind::NameRefused:
        return "name-refused";
    case ProblemKind::CodePage:
        return "code-page";
    case ProblemKind::NoPackage:
        return "no-package";
    case ProblemKind::NoSettings:
        return "no-settings";
    case ProblemKind::NameTooLong:
        return "name-too-long";
    case ProblemKind::PathTooLong:
        return "path-too-long";
    case ProblemKind::FolderLoop:
        return "folder-loop";
    case ProblemKind::HeaderCopyUnopened:
        return "header-copy-unopened";
    case ProblemKind::DiskSpace:
        return "disk-space";
    case ProblemKind::ScanEnded:
        return "scan-ended";
    }
    return "scan-ended";
}

// A Linux shell sees only the low eight bits of an exit status, so the second number appears when
// masking changes the value. 44 stays "44", 300 becomes "300 (44 on Linux)", and -1 becomes "-1
// (255 on Linux)".
std::string StatusText(int status) {
    return (status & 0xFF) == status ? Format("%d", status)
                                     : Format("%d (%d on Linux)", status, status & 0xFF);
}

std::vector<std::string> PathLines(const CampaignProblem& problem) {
    std::vector<std::string> lines;
    // The order is fixed, Path before OtherPath, and an empty one is skipped. The paths are left
    // unescaped because the JSON writer takes them raw; callers that print them escape each line
    // themselves.
    for (const std::string* path : {&problem.Path, &problem.OtherPath}) {
        if (!path->empty()) {
            lines.push_back(*path);
        }
    }
    return lines;
}

// Paths are escaped here, so callers print the lines as they stand and must not escape them again.
// The groups come in a fixed order, and a result without notes gives an empty list, which lets the
// text output drop its heading.
std::vector<std::string> NoteLines(const CampaignNotes& notes) {
    std::vector<std::string> lines;
    for (const std::string& path : notes.Unrecognized) {
        lines.push_back("not packed, a type the game does not read: " + EscapeControls(path));
    }
    // For these files the notes hold only a count, not paths, so they share one line, which is
    // left out at zero.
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
    // One list holds both reasons for a missing header copy; NoHeader tells them apart. These
    // files are still packed, unlike those of the groups above.
    for (const CampaignNotes::Sprite& sprite : notes.WithoutCopy) {
        lines.push_back(std::string("packed without a header copy, ") +
                        (sprite.NoHeader ? "no HEDR chunk" : "not a valid sprite") +
                        " (the packer says so and goes on): " + EscapeControls(sprite.Path));
    }
    return lines;
}

std::vector<std::pair<std::string, std::string>> PlanRows(const CampaignCheckResult& result,
                                                          bool human) {
    const CampaignPlan& plan = result.Plan;
    // All sizes in the rows go through this one helper, so the human setting cannot apply to some
    // and not to others. Counts are printed as plain numbers either way.
    const auto size = [human](uint64_t bytes) { return SizeText(bytes, human); };
    std::vector<std::pair<std::string, std::string>> rows;
    rows.emplace_back("files", Format("%llu, ", static_cast<ull>(plan.Files)) + size(plan.Bytes));
    rows.emplace_back("chunks", Format("%llu", static_cast<ull>(plan.Chunks)));
    rows.emplace_back("header copies", Format("%llu, ", static_cast<ull>(plan.HeaderCopies)) +
                                           size(plan.HeaderBytes));
    // An empty plan has a package length of 0, and the test avoids dividing by it. Otherwise 512
    // bytes of padding in a package of 4096 give 12.5%.
    const double share = plan.PackageLength == 0 ? 0.0
                                                 : 100.0 * static_cast<double>(plan.Padding) /
                                                       static_cast<double>(plan.PackageLength);
    rows.emplace_back("package", EscapeControls(result.PackageName) + ", " +
                                     size(plan.PackageLength) + ", of which " + size(plan.Padding) +
                                     Format(" (%.1f%%) padding", share));
    // FreeBytes means something only when FreeKnown is set, so without it the row gives the need
    // and no judgement. Free space equal to the peak counts as enough, the same comparison as the
    // JSON document's enough_space.
    if (plan.FreeKnown) {
        rows.emplace_back(
            "disk space",
            size(plan.PeakDisk) + " at the build's peak, " + size(plan.FreeBytes) +
                " free: " + (plan.FreeBytes >= plan.PeakDisk ? "enough" : "NOT enough"));
    } else {
        rows.emplace_back("disk space",
                          size(plan.PeakDisk) + " at the build's peak, free space unknown");
    }
    return rows;
}

// The status named is that of the first problem, because the packer ends there; the order of
// Problems therefore matters and must not be changed before this call. front() is reached only
// after the test for an empty list.
std::string Verdict(const CampaignCheckResult& result, const std::string& name) {
    if (result.Problems.empty()) {
        return "OK: " + EscapeControls(name) + " can be packed";
    }
    return "FAILED: " + EscapeControls(name) +
           Format(": %llu problem%s; the packer would end with status ",
                  static_cast<ull>(result.Problems.size()),
                  result.Problems.size() == 1 ? "" : "s") +
           StatusText(result.Problems.front().Status);
}

} // namespace qdx
