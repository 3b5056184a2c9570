#include "qdx/checks/PackCheck.h"

#include "catalog/CampaignCheck.h"
#include "console/PackerStatus.h"
#include "platform/Platform.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/common/TextFormat.h"

#include <cstdio>

namespace qdx {

namespace {

using ull = unsigned long long;

// What an author does about a problem of that status.
const char* AdviceFor(int status, const std::string& path) {
    switch (status) {
    case kStatusBadCode:
        return "Give a code of exactly two characters.";
    case kStatusTooLong:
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
        return path.find('/') == std::string::npos && path.find('\\') == std::string::npos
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
    default:
        return "";
    }
}

// The status as the packer returns it, and as a Linux shell sees it when
// that differs.
std::string StatusText(int status) {
    return (status & 0xFF) == status ? Format("%d", status)
                                     : Format("%d (%d on Linux)", status, status & 0xFF);
}

// A count with a comma between each group of three digits.
std::string Bytes(uint64_t count) {
    const std::string digits = Format("%llu", static_cast<ull>(count));
    std::string grouped;
    for (size_t n = 0; n < digits.size(); ++n) {
        if (n > 0 && (digits.size() - n) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[n];
    }
    return grouped;
}

void Print(const CampaignCheckResult& result, const std::string& name, FILE* out) {
    if (!result.Problems.empty()) {
        std::fprintf(out, "Problems (the packer ends with the status of the first):\n");
        for (const CampaignProblem& problem : result.Problems) {
            std::fprintf(out, "  status %s: %s\n", StatusText(problem.Status).c_str(),
                         problem.What.c_str());
            size_t from = 0;
            while (!problem.Path.empty() && from <= problem.Path.size()) {
                const size_t end = problem.Path.find('\n', from);
                const std::string line = problem.Path.substr(
                    from, end == std::string::npos ? std::string::npos : end - from);
                std::fprintf(out, "      %s\n", EscapeControls(line).c_str());
                if (end == std::string::npos) {
                    break;
                }
                from = end + 1;
            }
            const char* advice = AdviceFor(problem.Status, problem.Path);
            if (*advice != '\0') {
                std::fprintf(out, "    %s\n", advice);
            }
        }
    }
    const CampaignNotes& notes = result.Notes;
    if (!notes.Unrecognized.empty() || notes.Ignored > 0 || !notes.NotEntered.empty() ||
        !notes.EmptyRoots.empty()) {
        std::fprintf(out, "Notes:\n");
        for (const std::string& path : notes.Unrecognized) {
            std::fprintf(out, "  not packed, a type the game does not read: %s\n",
                         EscapeControls(path).c_str());
        }
        if (notes.Ignored > 0) {
            std::fprintf(out, "  not packed, without a note: %llu .QDW or .SCC file%s\n",
                         static_cast<ull>(notes.Ignored), notes.Ignored == 1 ? "" : "s");
        }
        for (const std::string& path : notes.NotEntered) {
            std::fprintf(out, "  not packed, only .qdm files directly in the maps folder are: %s\n",
                         EscapeControls(path).c_str());
        }
        for (const std::string& folder : notes.EmptyRoots) {
            std::fprintf(out, "  adds nothing to the package: %s\n",
                         EscapeControls(folder).c_str());
        }
    }
    const CampaignPlan& plan = result.Plan;
    std::fprintf(out, "Plan:\n");
    std::fprintf(out, "  files          %llu, %s bytes\n", static_cast<ull>(plan.Files),
                 Bytes(plan.Bytes).c_str());
    std::fprintf(out, "  chunks         %llu\n", static_cast<ull>(plan.Chunks));
    std::fprintf(out, "  header copies  %llu, %s bytes\n", static_cast<ull>(plan.HeaderCopies),
                 Bytes(plan.HeaderBytes).c_str());
    const double share = plan.PackageLength == 0 ? 0.0
                                                 : 100.0 * static_cast<double>(plan.Padding) /
                                                       static_cast<double>(plan.PackageLength);
    std::fprintf(out, "  package        %s, %s bytes, of which %s bytes (%.1f%%) padding\n",
                 EscapeControls(result.PackageName).c_str(), Bytes(plan.PackageLength).c_str(),
                 Bytes(plan.Padding).c_str(), share);
    if (plan.FreeKnown) {
        std::fprintf(out, "  disk space     %s bytes at the build's peak, %s bytes free: %s\n",
                     Bytes(plan.PeakDisk).c_str(), Bytes(plan.FreeBytes).c_str(),
                     plan.FreeBytes >= plan.PeakDisk ? "enough" : "NOT enough");
    } else {
        std::fprintf(out, "  disk space     %s bytes at the build's peak, free space unknown\n",
                     Bytes(plan.PeakDisk).c_str());
    }
    if (result.Problems.empty()) {
        std::fprintf(out, "OK: %s can be packed\n", EscapeControls(name).c_str());
    } else {
        std::fprintf(out, "FAILED: %s: %llu problem%s; the packer would end with status %s\n",
                     EscapeControls(name).c_str(), static_cast<ull>(result.Problems.size()),
                     result.Problems.size() == 1 ? "" : "s",
                     StatusText(result.Problems.front().Status).c_str());
    }
}

} // namespace

int RunPackCheck(const PackCheckOptions& options, Console& io) {
    std::string name;
    for (const std::string& word : options.Name) {
        name += (name.empty() ? "" : " ") + word;
    }
    if (!plat::ChangeFolder(options.GameFolder.c_str())) {
        io.Error("the game folder " + options.GameFolder + " cannot be read");
        return kStatusNoGameFolder;
    }
    const CampaignCheckResult result =
        CheckCampaign(name, options.HasCode ? options.Code.c_str() : nullptr,
                      options.HasVersion ? options.Version.c_str() : nullptr);
    Print(result, name, io.Out);
    if (std::fflush(io.Out) != 0 || std::ferror(io.Out) != 0) {
        io.Error("the standard output cannot be written");
        return kStatusCannotWrite;
    }
    return result.Problems.empty() ? kStatusOk : kStatusProblems;
}

} // namespace qdx
