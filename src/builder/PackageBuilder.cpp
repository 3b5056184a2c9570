#include "builder/PackageBuilder.h"

#include "catalog/SealClock.h"
#include "catalog/CatalogSort.h"
#include "catalog/ContentRules.h"
#include "catalog/ContentScan.h"
#include "catalog/LayoutPlan.h"
#include "console/ConsolePrint.h"
#include "console/DiagChannel.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "seal/PackageSeal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <optional>
#include <string>

PackageBuilder::PackageBuilder()
    : Code{}, VersionNumber(0), FileList(nullptr), FileListTail(nullptr),
      ChunkSize(kBuildChunkSize), Alignment(kBuildAlignment), PackageLength(0),
      SignatureWord(0), Header{} {}

PackageBuilder::~PackageBuilder() {
    ReleaseCatalog();
}

uint32_t VersionNumberOf(const char* versionText) {
    // Up to four decimal numbers separated by single dots; missing parts are
    // 0. Digits accumulate modulo 2^32, so a part too large for an int gives
    // the same number on every host (a library scan of such a part differs
    // between run-times).
    uint32_t parts[4] = {0, 0, 0, 0};
    const char* p = versionText;
    for (uint32_t& part : parts) {
        if (*p < '0' || *p > '9') {
            break;
        }
        for (; *p >= '0' && *p <= '9'; ++p) {
            part = part * 10u + static_cast<uint32_t>(*p - '0');
        }
        if (*p != '.') {
            break;
        }
        ++p;
    }
    return parts[0] * 1000000u + parts[1] * 10000u + parts[2] * 100u + parts[3];
}

int PackageBuilder::Build(const char* code, const char* versionText, const char* name) {
    // A seal time that the package cannot hold ends the run before anything
    // is created or locked.
    const SealClock clock = SealClockFromEnvironment();
    if (clock.Source == SealClock::kRefused) {
        ConsolePrint(1, OLVEX_HERE, "SOURCE_DATE_EPOCH=%s is not a time the package can hold.",
                     std::getenv("SOURCE_DATE_EPOCH"));
        ConsolePrint(1, OLVEX_HERE,
                     "Give the seconds since 1970 as a decimal number, or leave it unset.");
        Io.Fail(kStatusNameRefused);
    }
    BeginBuild(code, versionText, name);
    ScanCampaign(name);

    // Sort, then refuse two files that would be packed under one name. Both
    // work in tables of their own.
    std::optional<CaseDuplicate> twins;
    try {
        CatalogEnds sorted = SortCatalogInPlace(FileList);
        FileList = sorted.Head;
        FileListTail = sorted.Tail;
        twins = FindCaseDuplicate(FileList);
    } catch (const std::bad_alloc&) {
        Io.FailBadResult("ERROR - catalog sort table.", OLVEX_HERE);
    }
    // One line for each path, so that no line runs past the console's cut.
    if (twins) {
        ConsolePrint(1, OLVEX_HERE, "Files would both be packed as %s:",
                     plat::ShownName(twins->Second->Name).Text());
        ConsolePrint(1, OLVEX_HERE, "  %s", twins->First->FoundPath);
        ConsolePrint(1, OLVEX_HERE, "  %s", twins->Second->FoundPath);
        ConsolePrint(1, OLVEX_HERE, "Rename one of them.");
        Io.Fail(kStatusCaseDuplicate);
    }
    CheckPackageLimits();

    StageFiles();
    WriteLayout(); // data area, tables, header blob, header
    SealPackage(clock.Source == SealClock::kFixed ? clock.Seconds
                                                  : static_cast<uint32_t>(std::time(nullptr)));
    // Complete and sealed, the new package takes the old one's place.
    Io.ReplacePackage();
    plat::CloseStream(Io.StagingFile);
    Io.StagingFile = nullptr;
    return 0;
}

void PackageBuilder::BeginBuild(const char* code, const char* versionText, const char* name) {
    Io.PackagePath[0] = '\0';
    Io.LockGameFolder();
    for (bool& made : Io.Made) {
        made = false;
    }
    Io.DiskNeeded = 0;
    Io.RemoveLeftovers();
    Io.StagingFile = plat::OpenStream(kStagingFileName, "wb+");
    if (Io.StagingFile == nullptr) {
        Io.FailNullPointer("ERROR - 'temp.bin'", OLVEX_HERE);
    }
    Io.NoteMade(BuildIO::kStaging);

    ChunkSize = kBuildChunkSize;
    Alignment = kBuildAlignment;
    ReleaseCatalog();
    SignatureWord = 0;
    DataAreaWords = KnownTail{};
    Code[0] = code[0];
    Code[1] = code[1];
    Code[2] = '\0';
    VersionNumber = VersionNumberOf(versionText);

    // A name that leaves the game folder, names a folder or a device would
    // put the package (and the scan) somewhere else: it is refused as a
    // package that cannot be created, and the path it names is never touched.
    if (!CampaignNameUsable(name)) {
        ConsolePrint(1, OLVEX_HERE, "Couldn't open output file %s.QDX", name);
        Io.Fail(kStatusNoOutput);
    }
    std::snprintf(Io.PackagePath, sizeof Io.PackagePath, "%s.QDX", name);
    // The package there stays until the new one is complete; what would keep
    // the new one from taking its name ends the build now, as a package that
    // cannot be created.
    errno = 0;
    if (!plat::MayCreateFile(Io.PackagePath)) {
        // Memory that ran out while the path was resolved is no package in
        // the way.
        if (errno == ENOMEM) {
            Io.FailNullPointer("ERROR - out of memory.", OLVEX_HERE);
        }
        ConsolePrint(1, OLVEX_HERE, "Couldn't open output file %s", Io.PackagePath);
        Io.Fail(kStatusNoOutput);
    }
    Io.PackageFile = plat::OpenStream(kPackageTempFileName, "wb");
    if (Io.PackageFile == nullptr) {
        Io.FailNullPointer("ERROR - creating temp package", OLVEX_HERE);
    }
    Io.NoteMade(BuildIO::kPackage);
}

namespace {

// The line on standard error for a problem at which the build ends with 999:
// what is wrong, with the length against the limit for a path, and what to do.
void FatalLine(const ScanProblem& problem, char* line, size_t size) {
    switch (problem.Kind) {
    case ProblemKind::PathTooLong:
        std::snprintf(line, size,
                      "Olvex_campaign: the folder %s makes a search path of %zu characters, more "
                      "than the %zu of a Windows path: shorten its name or the names of the "
                      "folders above it, then build again.",
                      problem.Path, problem.Length, problem.Limit);
        return;
    case ProblemKind::NameTooLong:
        std::snprintf(line, size,
                      "Olvex_campaign: %s is %zu characters long in the package, more than the "
                      "%zu it can hold: shorten its name or the names of its folders, then build "
                      "again.",
                      problem.Path, problem.Length, problem.Limit);
        return;
    default:
        std::snprintf(line, size,
                      "Olvex_campaign: %s cannot be opened for its header copy: make it a file "
                      "that you may read, or move it out of the campaign's folders, then build "
                      "again.",
                      problem.Path);
        return;
    }
}

// The scan's records go into the builder's arena and catalog; at its first
// problem the build prints the problem's lines and ends through the
// builder's exits, which remove what it created.
class BuilderScanSink final : public ScanSink {
  public:
    explicit BuilderScanSink(PackageBuilder& builder) : Builder(builder) {}
    ScanMode Mode() const override { return ScanMode::Build; }
    RecordArena& Records() override { return Builder.Records; }
    void Append(FileNode* node) override { Builder.AppendFileNode(node); }
    void CheckInterrupt() override { Builder.Io.CheckInterrupt(); }

    void Problem(const ScanProblem& problem) override {
        if (problem.End == PackerEnd::Fatal) {
            char line[1400];
            FatalLine(problem, line, sizeof line);
            Builder.Io.FailFatal(line, problem.Message);
        }
        for (const char* line : problem.Lines) {
            if (line != nullptr) {
                ConsolePrint(1, OLVEX_HERE, "%s", line);
            }
        }
        if (problem.End == PackerEnd::NullPointer) {
            Builder.Io.FailNullPointer(problem.Message, OLVEX_HERE);
        }
        Builder.Io.Fail(problem.Status);
    }
    void PassedOver(const char*, const char* name, uint32_t attributes, bool ignored) override {
        if (!ignored) {
            ConsolePrint(1, OLVEX_HERE, "Note: Unrecognized resource file extension %s %d", name,
                         static_cast<int>(attributes));
        }
    }
    void WithoutCopy(const FileNode& node, bool noHeader) override {
        ConsolePrint(4, OLVEX_HERE,
                     noHeader ? "Sprite %s missing HEDR chunk." : "Sprite %s invalid.",
                     plat::ShownName(node.Path).Text());
    }

  protected:
    void EndAtNullPointer(const char* message, const char* sourceFile, int line) override {
        Builder.Io.FailNullPointer(message, sourceFile, line);
    }

  private:
    PackageBuilder& Builder;
};

} // namespace

int PackageBuilder::GetPatchedFileInfo(const char* searchPattern) {
    BuilderScanSink sink(*this);
    return ScanContent(searchPattern, sink);
}

void PackageBuilder::ScanCampaign(const char* name) {
    const std::string settings = CampaignPattern(kSettingsPattern, name);
    if (GetPatchedFileInfo(settings.c_str()) == 0) {
        ConsolePrint(1, OLVEX_HERE, "Campaign file %s not found.", settings.c_str());
        Io.Fail(kStatusNoCampaign);
    }
    for (const char* root : ContentRootPatterns) {
        GetPatchedFileInfo(CampaignPattern(root, name).c_str());
    }
}

void PackageBuilder::CheckPackageLimits() {
    if (const FileNode* node = FirstOversizedFile(FileList)) {
        ConsolePrint(1, OLVEX_HERE, "%s is too large for a campaign package.",
                     plat::ShownName(node->Path).Text());
        Io.Fail(kStatusTooLarge);
    }
    const LayoutPlan plan = PlanLayout(FileList, ChunkSize, Alignment);
    if (plan.PackageLength > kMaxPackageLength) {
        ConsolePrint(1, OLVEX_HERE, "%s is too large for a campaign package.", Io.PackagePath);
        Io.Fail(kStatusTooLarge);
    }
    Io.DiskNeeded = plan.PeakDisk;
}

void PackageBuilder::SealPackage(uint32_t now) {
    SignatureWord = kSealSignature;
    const SealWords seal = SealFromClock(now);
    // Nothing after the seal's computation reads the catalog.
    ReleaseCatalog();
    StoreSeal(Io, Header, seal, PackageLength, DataAreaWords);
}

void PackageBuilder::FailNullPointer(const char* message, const char* sourceFile, int line) {
    Io.FailNullPointer(message, sourceFile, line);
}

void PackageBuilder::AppendFileNode(FileNode* node) {
    node->Next = nullptr;
    if (FileListTail == nullptr) {
        FileList = node;
    } else {
        FileListTail->Next = node;
    }
    FileListTail = node;
}

void PackageBuilder::ReleaseCatalog() {
    FileList = nullptr;
    FileListTail = nullptr;
    Records.Release();
}
