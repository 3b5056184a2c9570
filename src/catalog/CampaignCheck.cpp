#include "catalog/CampaignCheck.h"

#include "catalog/BuildFiles.h"
#include "catalog/CampaignArguments.h"
#include "catalog/CatalogSort.h"
#include "catalog/ContentRules.h"
#include "catalog/ContentScan.h"
#include "catalog/LayoutPlan.h"
#include "catalog/PackageFormat.h"
#include "catalog/RecordArena.h"
#include "catalog/SealClock.h"
#include "console/PackerStatus.h"
#include "platform/Disk.h"
#include "platform/Files.h"
#include "platform/FolderLock.h"
#include "platform/FolderSearch.h"
#include "platform/NameMatch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The scan's records go into a catalog of the check's own, and its problems
// into the result, each once; the scan goes on past them.
class CollectingSink final : public ScanSink {
  public:
    explicit CollectingSink(CampaignCheckResult& result) : Result(result) {}

    ScanMode Mode() const override { return ScanMode::Check; }
    RecordArena& Records() override { return Arena; }
    void Append(FileNode* node) override {
        node->Next = nullptr;
        (Tail == nullptr ? Head : Tail->Next) = node;
        Tail = node;
        ++Count;
    }
    void Problem(const ScanProblem& problem) override {
        Result.Problems.push_back(
            CampaignProblem{problem.Kind, problem.Status, problem.What, problem.Path, {}, {}});
    }
    void PassedOver(const char* foundPath, const char*, uint32_t, bool ignored) override {
        if (ignored) {
            ++Result.Notes.Ignored;
        } else {
            Result.Notes.Unrecognized.emplace_back(foundPath);
        }
    }
    void WithoutCopy(const FileNode& node, bool noHeader) override {
        Result.Notes.WithoutCopy.push_back(CampaignNotes::Sprite{node.FoundPath, noHeader});
    }

    FileNode* Head = nullptr;
    FileNode* Tail = nullptr;
    uint64_t Count = 0;

  protected:
    void EndAtNullPointer(const char*, const char*, int) override { throw std::bad_alloc(); }

  private:
    CampaignCheckResult& Result;
    RecordArena Arena;
};

void Add(CampaignCheckResult& result, ProblemKind kind, int status, const char* what,
         const std::string& path, const std::string& otherPath = {}) {
    result.Problems.push_back(CampaignProblem{kind, status, what, path, otherPath, {}});
}

// The campaigns of the settings folder whose names are close to the one
// given, as their settings files spell them; at most a few.
std::vector<std::string> CloseCampaignNames(const std::string& name) {
    std::vector<std::string> close;
    plat::FolderEntry entry;
    const std::string pattern = CampaignPattern(kSettingsPattern, "*");
    plat::SearchFailure failure;
    const plat::OpenFolderSearch search(plat::FolderSearchFirst(pattern.c_str(), &entry, &failure));
    if (search == nullptr) {
        if (failure.Outcome == plat::SearchOutcome::NoMemory) {
            throw std::bad_alloc();
        }
        return close;
    }
    constexpr size_t kMost = 3;
    do {
        const std::string_view found = entry.Name;
        if ((entry.Attributes & plat::kAttrDirectory) != 0 || found.size() <= 4 ||
            !plat::SameIgnoringCase(found.substr(found.size() - 4), ".ini")) {
            continue;
        }
        const std::string_view stem = found.substr(0, found.size() - 4);
        if (plat::IsCloseName(name, stem)) {
            close.emplace_back(stem);
        }
    } while (close.size() < kMost && plat::FolderSearchNext(search.get(), &entry));
    return close;
}

// The advice for a settings file that is not there, naming the campaigns
// close to the name given; empty when there are none.
std::string CloseNamesAdvice(const std::vector<std::string>& close) {
    if (close.empty()) {
        return "";
    }
    std::string names;
    for (size_t k = 0; k < close.size(); ++k) {
        names += (k == 0 ? "" : k + 1 == close.size() ? " or " : ", ") + ("\"" + close[k] + "\"");
    }
    return "Did you mean " + names + "? Give the name as its settings file in " +
           "Data\\CampaignData spells it.";
}

// A tool path written as the host writes the found paths beside it.
std::string ShownPath(std::string path) {
    for (char& c : path) {
        if (plat::IsSeparator(c)) {
            c = plat::kHostSeparator;
        }
    }
    return path;
}

// A folder search whose failure for lack of memory throws std::bad_alloc,
// as the check's other allocations do: a folder is never taken for one that
// is not there because memory ran out.
plat::FolderSearch* SearchFirst(const std::string& pattern, plat::FolderEntry* entry) {
    plat::SearchFailure failure;
    plat::FolderSearch* search = plat::FolderSearchFirst(pattern.c_str(), entry, &failure);
    if (search == nullptr && failure.Outcome == plat::SearchOutcome::NoMemory) {
        throw std::bad_alloc();
    }
    return search;
}

// Whether a folder of that tool path is there.
bool FolderThere(const std::string& path) {
    plat::FolderEntry entry;
    const plat::OpenFolderSearch search(SearchFirst(path, &entry));
    return search != nullptr && (entry.Attributes & plat::kAttrDirectory) != 0;
}

// The entries below Maps\<name> that the build never takes: its folders,
// which are not entered, and its files that are no map.
void NoteMapsNotEntered(const std::string& name, CampaignNotes& notes) {
    const std::string pattern = CampaignPattern("Maps\\%s\\*.*", name);
    plat::FolderEntry entry;
    const plat::OpenFolderSearch search(SearchFirst(pattern, &entry));
    if (search == nullptr) {
        return;
    }
    do {
        if (std::strcmp(entry.Name, ".") == 0 || std::strcmp(entry.Name, "..") == 0) {
            continue;
        }
        const bool folder = (entry.Attributes & plat::kAttrDirectory) != 0;
        if (!folder && MatchExtension(entry.Name, ".QDM") != nullptr) {
            continue;
        }
        char found[520];
        if (!plat::FolderSearchFoundPath(search.get(), entry, found, sizeof found)) {
            std::strncpy(found, entry.Name, sizeof found - 1);
            found[sizeof found - 1] = '\0';
        }
        notes.NotEntered.emplace_back(found);
    } while (plat::FolderSearchNext(search.get(), &entry));
}

void CheckArguments(const std::string& name, const char* code, const char* version,
                    CampaignCheckResult& result) {
    if (code != nullptr && std::strlen(code) != 2) {
        Add(result, ProblemKind::Code, kStatusBadCode,
            "The code must be exactly two characters:", code);
    }
    if (version != nullptr) {
        const int status = CheckVersionText(version);
        if (status != 0) {
            Add(result,
                status == kStatusTooLong ? ProblemKind::VersionTooLong : ProblemKind::Version,
                status, "The version must be two to four numbers separated by dots:", version);
        }
    }
    if (name.size() > static_cast<size_t>(kMaxCampaignName)) {
        Add(result, ProblemKind::CampaignNameTooLong, kStatusTooLong,
            "The campaign name is longer than 30 characters:", name);
    }
}

// The files that a build creates, each checked where the build would create it.
void CheckBuildFile(const char* file, int status, CampaignCheckResult& result) {
    errno = 0;
    if (!plat::MayCreateFile(file)) {
        plat::ThrowIfOutOfMemory();
        Add(result, ProblemKind::InTheWay, status,
            "A folder, a link or a read-only file is in the way of the build's file:", file);
    }
}

} // namespace

CampaignCheckResult CheckCampaign(const std::string& name, const char* code, const char* version) {
    CampaignCheckResult result;
    result.PackageName = name + ".QDX";
    CheckArguments(name, code, version, result);

    // What the build looks at first: the time it is to seal with.
    if (SealClockFromEnvironment().Source == SealClock::kRefused) {
        Add(result, ProblemKind::SealTime, kStatusNameRefused,
            "SOURCE_DATE_EPOCH is not a time the package can hold:",
            std::getenv("SOURCE_DATE_EPOCH"));
    }

    // What the build does first: it locks the game folder.
    errno = 0;
    if (!plat::FolderLockPossible()) {
        plat::ThrowIfOutOfMemory();
        Add(result, ProblemKind::FolderLock, kStatusNullPointer,
            "The game folder cannot be locked for the build:", ".");
    }

    // What the build opens first: its staging file, then the new package
    // under its temporary name once the package's own name is free for it.
    CheckBuildFile(kStagingFileName, kStatusNullPointer, result);
    errno = 0;
    const bool packageUsable =
        CampaignNameUsable(name.c_str()) && plat::MayCreateFile(result.PackageName.c_str());
    if (!packageUsable) {
        plat::ThrowIfOutOfMemory();
        Add(result, ProblemKind::NoPackage, kStatusNoOutput,
            "The package cannot be created:", result.PackageName);
    }
    CheckBuildFile(kPackageTempFileName, kStatusNullPointer, result);

    CollectingSink sink(result);
    {
        const std::string settings = CampaignPattern(kSettingsPattern, name);
        const size_t noted = result.Problems.size();
        // A settings file that is there but cannot be taken has its own problem.
        if (ScanContent(settings.c_str(), sink) == 0 && result.Problems.size() == noted) {
            Add(result, ProblemKind::NoSettings, kStatusNoCampaign,
                "The campaign's settings file is not there:", ShownPath(settings));
            result.Problems.back().Advice = CloseNamesAdvice(CloseCampaignNames(name));
        }
        for (const char* root : ContentRootPatterns) {
            const std::string pattern = CampaignPattern(root, name);
            const uint64_t before = sink.Count;
            const size_t problems = result.Problems.size();
            ScanContent(pattern.c_str(), sink);
            // A folder whose entries could not all be taken is no empty one.
            if (sink.Count == before && result.Problems.size() == problems) {
                const std::string folder = pattern.substr(0, pattern.rfind('\\'));
                if (FolderThere(folder)) {
                    result.Notes.EmptyRoots.push_back(ShownPath(folder));
                }
            }
        }
    }
    NoteMapsNotEntered(name, result.Notes);

    // The sort, the names packed twice and the format's limits, as the
    // build applies them.
    CatalogEnds sorted = SortCatalog(sink.Head);
    for (const CaseDuplicate& twins : FindCaseDuplicates(sorted.Head)) {
        Add(result, ProblemKind::CaseTwins, kStatusCaseDuplicate,
            "These files would both be packed under one name:", twins.First->FoundPath,
            twins.Second->FoundPath);
    }
    bool oversized = false;
    for (const FileNode* node = sorted.Head; node != nullptr; node = node->Next) {
        if (PackedLength(*node) >= kMaxFileLength) {
            Add(result, ProblemKind::TooLarge, kStatusTooLarge,
                "This file is too large for a campaign package:", node->FoundPath);
            oversized = true;
        }
    }
    const LayoutPlan plan = PlanLayout(sorted.Head, kBuildChunkSize, kBuildAlignment);
    if (!oversized && plan.PackageLength > kMaxPackageLength) {
        Add(result, ProblemKind::TooLarge, kStatusTooLarge,
            "The package would pass the format's 4 GB:", result.PackageName);
    }
    CheckBuildFile(kLayoutFileName, kStatusNullPointer, result);
    CheckBuildFile(kHeaderCopyFileName, kStatusNullPointer, result);

    CampaignPlan& out = result.Plan;
    out.Files = plan.Files;
    result.ChunkSize = kBuildChunkSize;
    result.Alignment = kBuildAlignment;
    result.Files.reserve(plan.Files);
    for (const FileNode* node = sorted.Head; node != nullptr; node = node->Next) {
        const uint64_t length = static_cast<uint64_t>(PackedLength(*node));
        const bool copy = node->Header != nullptr && node->HeaderLen > 0;
        out.Bytes += length;
        if (copy) {
            ++out.HeaderCopies;
        }
        result.Files.push_back(PlannedFile{node->FoundPath, node->Name, length,
                                           copy ? static_cast<uint64_t>(node->HeaderLen) : 0});
    }
    out.Chunks = plan.Chunks;
    out.HeaderBytes = plan.BlobSize;
    out.PackageLength = plan.PackageLength;
    out.RecordBytes = plan.TablesEnd;
    out.DataBase = plan.DataBase;
    const uint64_t used = plan.TablesEnd + out.Bytes;
    out.Padding = plan.PackageLength > used ? plan.PackageLength - used : 0;
    out.PeakDisk = plan.PeakDisk;
    char folder[4096];
    bool found = false;
    out.FreeKnown = plat::CurrentFolder(folder, sizeof folder) &&
                    plat::FreeSpaceExtended(folder, &found, &out.FreeBytes) && found;
    // The build writes its files in the game folder; with less space free
    // than its peak it ends at the write that fills the disk. A package
    // already there takes its room until the new one replaces it, so it is
    // not counted as free.
    if (out.FreeKnown && out.FreeBytes < out.PeakDisk) {
        Add(result, ProblemKind::DiskSpace, kStatusWriteFailure,
            "The disk holds less free space than the build needs at its peak:", folder);
    }
    return result;
}
