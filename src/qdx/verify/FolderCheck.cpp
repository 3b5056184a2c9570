#include "qdx/verify/FolderCheck.h"

#include "catalog/ContentRules.h"
#include "catalog/ContentScan.h"
#include "platform/CodePage.h"
#include "platform/Disk.h"
#include "platform/Files.h"
#include "platform/FoundFiles.h"
#include "platform/NameMatch.h"
#include "qdx/common/ByteBlock.h"
#include "qdx/common/TextFormat.h"
#include "qdx/common/Workers.h"
#include "qdx/reader/PackageName.h"
#include "qdx/reader/PackedFile.h"
#include "qdx/verify/HeaderCopyCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <new>
#include <string_view>

namespace qdx {

namespace {

using ull = unsigned long long;

// The pieces a1 a2 against b1 b2, as a1 + a2 against b1 + b2.
int ComparePieces(std::string_view a1, std::string_view a2, std::string_view b1,
                  std::string_view b2) {
    std::string_view a = a1;
    std::string_view b = b1;
    bool aLast = false;
    bool bLast = false;
    for (;;) {
        if (a.empty() && !aLast) {
            a = a2;
            aLast = true;
            continue;
        }
        if (b.empty() && !bLast) {
            b = b2;
            bLast = true;
            continue;
        }
        if (a.empty() || b.empty()) {
            return a.empty() ? (b.empty() ? 0 : -1) : 1;
        }
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        const int order = a.substr(0, n).compare(b.substr(0, n));
        if (order != 0) {
            return order;
        }
        a.remove_prefix(n);
        b.remove_prefix(n);
    }
}

// The scan's words for a problem are a heading ("This folder cannot be
// read:"); in a line they follow the path, without the colon.
std::string Unheaded(std::string what) {
    if (!what.empty() && what.back() == ':') {
        what.pop_back();
    }
    return what;
}

} // namespace

// A file that the packer would take, as its scan listed it.
struct FolderCheck::SourceFile {
    std::string Name; // the file's name in its folder, as the folder search found it
    // The part of its packed name's key below its folder: a path's key is
    // its folder's key followed by its name's.
    std::string Key;
    uint32_t Folder; // its folder in SourceList::Folders
    bool Special;    // a named pipe, socket or device: never opened
};

// The files that the packer would take, in the order of its scan, each
// folder's path and key held once rather than with each file; in blocks
// rather than one array, so that a list of many files grows without holding
// its old and new copies at once.
struct FolderCheck::SourceList {
    struct Folder {
        std::string Found; // its path as the search names it, to open its files by
        std::string Key;   // its part of the packed names' keys, up to its last '\'
    };
    std::deque<SourceFile> Files;
    std::vector<Folder> Folders;

    // The path that opens a file: its folder as found, then its name.
    std::string PathOf(const SourceFile& file) const {
        return Folders[file.Folder].Found + file.Name;
    }
    // The packed name that the file becomes, as a key (see MatchKey).
    std::string KeyOf(const SourceFile& file) const { return Folders[file.Folder].Key + file.Key; }
    // Keys compared as whole strings are, without joining their pieces:
    // below 0, 0 or above 0 as a's comes before, equals or follows b's.
    int CompareKeys(const SourceFile& a, const SourceFile& b) const {
        if (a.Folder == b.Folder) {
            return a.Key.compare(b.Key);
        }
        return ComparePieces(Folders[a.Folder].Key, a.Key, Folders[b.Folder].Key, b.Key);
    }
    int CompareKey(const SourceFile& a, const std::string& key) const {
        return ComparePieces(Folders[a.Folder].Key, a.Key, key, std::string_view());
    }
};

// The packer's scan of the game folder, listing: each file that it would
// take joins the list; each problem at which it would end is kept, to be
// told as a problem of the folder.
class FolderCheck::Listing final : public ScanSink {
  public:
    explicit Listing(SourceList& list) : List(list) {}

    ScanMode Mode() const override { return ScanMode::List; }
    RecordArena& Records() override { return Arena; }
    void Listed(const ListedFile& file) override {
        if (file.Search >= FolderOfSearch.size()) {
            FolderOfSearch.resize(file.Search + 1, kNoFolder);
        }
        uint32_t& folder = FolderOfSearch[file.Search];
        if (folder == kNoFolder) {
            folder = static_cast<uint32_t>(List.Folders.size());
            List.Folders.push_back(
                SourceList::Folder{std::string(file.FoundPath, file.NameAt),
                                   MatchKey(std::string(file.Packed, file.FolderLength))});
        }
        List.Files.push_back(SourceFile{file.FoundPath + file.NameAt,
                                        MatchKey(file.Packed + file.FolderLength), folder,
                                        file.Special});
    }
    void Problem(const ScanProblem& problem) override {
        if (problem.Kind == ProblemKind::Unreadable) {
            if (Complete) { // the first folder that cannot be read whole
                Unread = Unreadable(problem);
            }
            Complete = false;
            return;
        }
        Problems.push_back(Kept{problem.Path, problem.What, problem.Status});
    }

    // A problem at which the packer would end.
    struct Kept {
        std::string Path;
        std::string What;
        int Status;
    };
    std::vector<Kept> Problems;
    bool Complete = true;
    std::string Unread; // why not, when not Complete

  private:
    // The folder, then the scan's words, as the end of a sentence.
    static std::string Unreadable(const ScanProblem& problem) {
        std::string what = Unheaded(problem.What);
        if (!what.empty() && what[0] >= 'A' && what[0] <= 'Z') {
            what[0] = static_cast<char>(what[0] - 'A' + 'a');
        }
        return EscapeControls(problem.Path) + ": " + what;
    }

  protected:
    void EndAtNullPointer(const char*, const char*, int) override { throw std::bad_alloc(); }

  private:
    static constexpr uint32_t kNoFolder = 0xFFFFFFFFu;
    SourceList& List;
    RecordArena Arena;
    // The folder of each of the scan's searches that has found a file.
    std::vector<uint32_t> FolderOfSearch;
};

// The source of each key, found by the key's fingerprint: a table of open
// addressing, at least twice the sources in size.
class FolderCheck::KeyIndex {
  public:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // The sources entered in the order of their keys.
    KeyIndex(const SourceList& list, const std::vector<size_t>& order) : List(list) {
        size_t size = 16;
        while (size < 2 * order.size()) {
            size *= 2;
        }
        Slots.assign(size, Slot{0, kEmpty});
        Mask = size - 1;
        for (size_t place = 0; place < order.size(); ++place) {
            const SourceFile& file = list.Files[order[place]];
            const uint64_t hash = KeyFingerprint(list.Folders[file.Folder].Key, file.Key);
            size_t at = static_cast<size_t>(hash) & Mask;
            while (Slots[at].Source != kEmpty) {
                at = (at + 1) & Mask;
            }
            Slots[at] =
                Slot{static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(order[place])};
        }
    }

    // For each of count keys, sources[k] is the source of keys[k], the first
    // in the order of the keys when several share it; kNone when none has
    // it. Each key's slot, and the source that it names, are
    // asked of memory well before they are read, so that the lookups do not
    // wait on memory one after another.
    void FindMany(const std::string* keys, size_t count, size_t* sources) {
        constexpr size_t kAhead = 16;
        Hashes.resize(count);
        for (size_t k = 0; k < count; ++k) {
            Hashes[k] = KeyFingerprint(keys[k]);
        }
        for (size_t k = 0; k < count + kAhead; ++k) {
            if (k < count) {
                Prefetch(&Slots[static_cast<size_t>(Hashes[k]) & Mask]);
            }
            if (k >= kAhead / 2 && k - kAhead / 2 < count) {
                const Slot& slot = Slots[static_cast<size_t>(Hashes[k - kAhead / 2]) & Mask];
                if (slot.Source != kEmpty) {
                    const SourceFile* file = &List.Files[slot.Source];
                    Prefetch(file);
                    Prefetch(reinterpret_cast<const char*>(file) + sizeof *file - 1);
                }
            }
            if (k >= kAhead) {
                sources[k - kAhead] = Find(keys[k - kAhead], Hashes[k - kAhead]);
            }
        }
    }

  private:
    static void Prefetch(const void* at) {
#if defined(__GNUC__)
        __builtin_prefetch(at);
#else
        (void)at;
#endif
    }

    // The source of one key of that fingerprint. Equal keys were entered in
    // the order of the keys along one probe sequence, so the first found is
    // the first in that order.
    size_t Find(const std::string& key, uint64_t hash) const {
        const uint32_t check = static_cast<uint32_t>(hash >> 32);
        for (size_t at = static_cast<size_t>(hash) & Mask; Slots[at].Source != kEmpty;
             at = (at + 1) & Mask) {
            if (Slots[at].Check == check &&
                List.CompareKey(List.Files[Slots[at].Source], key) == 0) {
                return Slots[at].Source;
            }
        }
        return kNone;
    }

    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    struct Slot {
        uint32_t Check;  // the fingerprint's high half
        uint32_t Source; // the source there, so that the order is not read on the way
    };

    const SourceList& List;
    std::vector<Slot> Slots;
    size_t Mask = 0;
    std::vector<uint64_t> Hashes; // FindMany's, kept for the next call
};

namespace {

constexpr uint32_t kCompareBlock = 256u << 10;
// The bytes of each source that its worker reads ahead of the pass (all of a
// smaller file), and the most of them held at once.
constexpr uint32_t kAhead = 64u << 10;
constexpr uint64_t kAheadBudget = 8u << 20;
// Files handed to the workers ahead of the pass at most, for each worker, and
// of them those opened by their names ahead at most (each holds a
// descriptor until it is compared); and the head buffer kept between files
// at most.
constexpr size_t kAheadPerWorker = 256;
constexpr size_t kOpenedAhead = 128;
constexpr size_t kKeptHead = 4096;
// Entries looked up at once.
constexpr uint32_t kLookupBatch = 1024;

// The entry's name on this host: converted exactly where it can be, else as
// shown (which then matches no file).
std::string HostName(NameCodec& codec, const FileEntry& entry, uint32_t index) {
    NameField field = ParseNameField(entry.Name, kNameFieldSize);
    std::string host;
    if (field.Terminated && codec.ToHost(entry.Name, field.Length, &host)) {
        return host;
    }
    return ShownName(codec, entry, index);
}

// Reads count bytes from a descriptor; false when it ends or fails first.
bool ReadSource(int fd, uint8_t* out, uint32_t count) {
    uint32_t got = 0;
    while (got < count) {
        const int32_t n = plat::ReadDescriptor(fd, out + got, static_cast<int32_t>(count - got));
        if (n <= 0) {
            return false;
        }
        got += static_cast<uint32_t>(n);
    }
    return true;
}

} // namespace

bool CampaignNameOf(Package& package, NameCodec& codec, std::string* name) {
    static const std::string kFolder = "DATA\\CAMPAIGNDATA\\";
    static const std::string kExtension = ".INI";
    if (!package.Fits(package.FileTable())) {
        return false;
    }
    for (uint32_t i = 0; i < package.Head().FileInfoCount; ++i) {
        FileEntry e;
        if (!package.ReadFile(i, &e)) {
            return false;
        }
        const std::string host = HostName(codec, e, i);
        const std::string key = MatchKey(host);
        if (key.size() > kFolder.size() + kExtension.size() &&
            key.compare(0, kFolder.size(), kFolder) == 0 &&
            key.compare(key.size() - kExtension.size(), kExtension.size(), kExtension) == 0 &&
            plat::NextSeparator(key, kFolder.size(), plat::HostCodePage()) == std::string::npos) {
            *name = host.substr(kFolder.size(), host.size() - kFolder.size() - kExtension.size());
            return true;
        }
    }
    return false;
}

// One packed file against its source, from its planning to its lines: the
// planner finds its source, a worker opens it and reads its first bytes, and
// the pass compares it as the pass reads its packed bytes.
struct FolderCheck::Compared {
    enum class Way : uint8_t {
        Skip,    // nothing to compare or tell: a twin, told with the folder
        Special, // its listed source is not a regular file
        Listed,  // its listed source
        ByName,  // the file of its own name, which the packer would not take
    };
    enum class Found : uint8_t { Same, Differs, Unfinished };

    ~Compared() {
        if (Fd >= 0) {
            plat::CloseDescriptor(Fd);
        }
    }

    // The planner's.
    FileEntry Entry{};
    uint32_t Index = 0;
    uint64_t FirstChunk = 0;
    Way How = Way::Skip;
    bool Readable = false; // its packed bytes lie where the format puts them
    std::vector<PackedStretch> Bytes;
    const SourceFile* Source = nullptr;     // the listed source
    const plat::HeldFolder* Held = nullptr; // its folder, when held
    // The path that opens the source, for one that is not opened in a held
    // folder.
    std::string Path;
    uint32_t AheadBytes = 0;
    std::vector<uint8_t> Head; // AheadBytes of room
    // The worker's.
    bool Opened = false;
    bool OutOfMemory = false; // the open failed for lack of memory
    bool Special = false;
    int64_t Length = -1;
    bool HeadRead = false;
    int Fd = -1; // open while the rest of the source is still to be read
    // The comparison's.
    size_t At = 0;       // the stretch next compared
    uint32_t Within = 0; // of its bytes, those compared
    uint64_t Done = 0;   // of the file's bytes, those compared
    Found Result = Found::Same;
};

// The comparison, from the folder's listing to the files that the package
// lacks.
struct FolderCheck::Run {
    Run(unsigned workers, WorkerPool::Job job, void* context)
        : Ring(workers * kAheadPerWorker), Pool(workers, Ring.size(), job, context) {}
    ~Run() {
        // The workers first, while the folders they open files in are held.
        Pool.Stop();
        for (plat::HeldFolder* folder : Held) {
            plat::ReleaseFolder(folder);
        }
    }

    SourceList List;
    std::unique_ptr<KeyIndex> Keys;
    std::vector<bool> Packed; // the sources that a packed file matched
    std::vector<bool> Twins;  // the sources whose key another source shares
    bool Walked = false;      // the campaign's folders were listed
    // The listed folders held for the opens of their files, by their place
    // in the list; Tried tells which were tried.
    std::vector<plat::HeldFolder*> Held;
    std::vector<bool> Tried;
    size_t HeldCount = 0;
    // The file table, looked up a batch at a time.
    uint32_t Count = 0;
    uint32_t Next = 0; // the next entry to plan
    uint32_t BatchStart = 0;
    uint32_t BatchEnd = 0;
    std::vector<FileEntry> Entries = std::vector<FileEntry>(kLookupBatch);
    std::vector<std::string> BatchKeys = std::vector<std::string>(kLookupBatch);
    std::vector<size_t> Sources = std::vector<size_t>(kLookupBatch);
    uint64_t FirstChunk = 0;
    // The files handed out and those of them closed, in order.
    std::vector<Compared> Ring;
    uint64_t Planned = 0;
    uint64_t Closed = 0;
    uint64_t AheadHeld = 0;
    size_t OpenedAhead = 0; // files opened by their names and not yet closed
    bool Started = false;   // the oldest file's leading lines are told
    ByteBlock PackedBytes;
    ByteBlock SourceBytes;
    // Last, so that it stops first.
    WorkerPool Pool;
};

FolderCheck::FolderCheck(Package& package, ProblemLog& log, NameCodec& codec, unsigned workers)
    : Pkg(package), Log(log), Codec(codec), Workers(workers), Copies(package.Source()) {}

FolderCheck::~FolderCheck() = default;

void FolderCheck::Name(const std::string& campaign) {
    Campaign = campaign;
    Typed = !campaign.empty();
    if (!Typed && !CampaignNameOf(Pkg, Codec, &Campaign)) {
        Later.push_back(Told{"", false,
                             "the package holds no settings file DATA\\CAMPAIGNDATA\\<name>.INI to "
                             "name the campaign, so the game folder's campaign files are not "
                             "listed (name the campaign with --campaign)"});
    }
}

void FolderCheck::List(const std::string& game) {
    try {
        ListFolder(game);
    } catch (const std::bad_alloc&) {
        NoMemory = true;
    }
}

bool FolderCheck::Tell() {
    for (const Told& told : Later) {
        Log.Add(Problem::Folder, told.NameIsKey ? Codec.Show(told.Name) : told.Name, told.Text);
    }
    Later.clear();
    if (Listed && Going != nullptr && Going->List.Files.empty() && Pkg.Head().FileInfoCount > 0) {
        NoneThere = true;
        Log.Add(Problem::Folder, "",
                "the game folder holds none of the campaign's files; is it the folder that the "
                "package was made from?");
    }
    return !NoMemory;
}

void FolderCheck::ListFolder(const std::string& game) {
    const std::string& name = Campaign;
    // The packer runs in the game folder, and its scan lists the folder from
    // there; the packed files are found by their names from there too.
    if (!plat::ChangeFolder(game.c_str())) {
        plat::ThrowIfOutOfMemory();
        char why[256];
        plat::FolderFailure(why, sizeof why);
        Why = why;
        Listed = false;
        return;
    }
    // A name taken from the package is in capitals, while the packer took
    // the folders of the name as it was typed: among folders whose names
    // differ only in letter case, the package does not tell which.
    if (!Typed && !name.empty()) {
        const std::vector<std::string> variants = CampaignCaseVariants(name);
        if (!variants.empty()) {
            std::string shown;
            for (const std::string& variant : variants) {
                shown += (shown.empty() ? "" : ", ") + EscapeControls(variant);
            }
            Later.push_back(
                Told{"", false,
                     "the game folder holds the campaign's places in more than one spelling of "
                     "letter case (" +
                         shown +
                         "), and the package does not tell which the packer was given, so the "
                         "game folder is not compared (name the campaign with --campaign, "
                         "spelled as the packer was given it)"});
            return;
        }
    }
    auto run = std::make_unique<Run>(Workers, &FolderCheck::Open, this);
    SourceList& list = run->List;
    Listing listing(list);
    if (!name.empty()) {
        ScanContent(CampaignPattern(kSettingsPattern, name).c_str(), listing);
        for (const char* root : ContentRootPatterns) {
            ScanContent(CampaignPattern(root, name).c_str(), listing);
        }
    }
    Listed = listing.Complete;
    Why = std::move(listing.Unread);
    const std::deque<SourceFile>& sources = list.Files;
    if (!Listed) {
        return; // nothing is compared with a folder only partly read
    }
    // Where the packer would end instead of making a package.
    for (const Listing::Kept& problem : listing.Problems) {
        Later.push_back(Told{EscapeControls(problem.Path), false,
                             Format("%s: the packer ends here with status %d",
                                    Unheaded(problem.What).c_str(), problem.Status)});
    }
    std::vector<size_t> order(sources.size());
    for (size_t k = 0; k < order.size(); ++k) {
        order[k] = k;
    }
    // The scan finds a folder's files in the order of their keys, so the
    // order is often complete as it is.
    const auto before = [&](size_t a, size_t b) {
        return list.CompareKeys(sources[a], sources[b]) < 0;
    };
    if (!std::is_sorted(order.begin(), order.end(), before)) {
        std::sort(order.begin(), order.end(), before);
    }
    run->Keys = std::make_unique<KeyIndex>(list, order);
    run->Packed.assign(sources.size(), false);
    run->Twins.assign(sources.size(), false);
    // Files whose names differ only in letter case would both be packed
    // under one name: the packer stops at them. Each pair is told once, and
    // nothing is compared with either.
    for (size_t k = 0; k + 1 < order.size();) {
        size_t same = k + 1;
        while (same < order.size() &&
               list.CompareKeys(sources[order[same]], sources[order[k]]) == 0) {
            ++same;
        }
        if (same - k > 1) {
            const SourceFile& a = sources[order[k]];
            const SourceFile& b = sources[order[k + 1]];
            Later.push_back(
                Told{list.KeyOf(a), true,
                     Format("the game folder holds %s and %s, which would both be packed under "
                            "this name: the packer stops at them (rename one)",
                            EscapeControls(list.PathOf(a)).c_str(),
                            EscapeControls(list.PathOf(b)).c_str())});
            for (size_t t = k; t < same; ++t) {
                run->Packed[order[t]] = true;
                run->Twins[order[t]] = true;
            }
        }
        k = same;
    }
    if (!Pkg.Fits(Pkg.FileTable())) {
        return; // nothing can be compared; reported with the header
    }
    run->PackedBytes = AllocateBlock(kCompareBlock);
    run->SourceBytes = AllocateBlock(kCompareBlock);
    if (run->PackedBytes == nullptr || run->SourceBytes == nullptr) {
        NoMemory = true;
        return;
    }
    run->Walked = !name.empty();
    run->Count = Pkg.Head().FileInfoCount;
    Going = std::move(run);
}

void FolderCheck::Plan() {
    Run& r = *Going;
    while (r.Next < r.Count && r.Planned - r.Closed < r.Ring.size()) {
        if (r.Next == r.BatchEnd) {
            // The next batch: first every name is looked up, then each file
            // is planned.
            const uint32_t n = r.Count - r.Next < kLookupBatch ? r.Count - r.Next : kLookupBatch;
            uint32_t read = 0;
            for (; read < n; ++read) {
                FileEntry& e = r.Entries[read];
                if (!Pkg.ReadFile(r.Next + read, &e)) {
                    r.Count = r.Next + read; // reported by the structural checks
                    break;
                }
                // Names are matched in the package's own bytes, as the packer made them.
                const NameField field = ParseNameField(e.Name, kNameFieldSize);
                r.BatchKeys[read] =
                    MatchKey(std::string(reinterpret_cast<const char*>(e.Name), field.Length));
            }
            r.Keys->FindMany(r.BatchKeys.data(), read, r.Sources.data());
            r.BatchStart = r.Next;
            r.BatchEnd = r.Next + read;
            if (read == 0) {
                return;
            }
        }
        const uint32_t k = r.Next - r.BatchStart;
        const FileEntry& e = r.Entries[k];
        const uint32_t ahead = e.Len < kAhead ? e.Len : kAhead;
        if (r.Planned > r.Closed &&
            (r.AheadHeld + ahead > kAheadBudget || r.OpenedAhead >= kOpenedAhead)) {
            return;
        }
        Compared& c = r.Ring[r.Planned % r.Ring.size()];
        PlanEntry(c, e, r.Next, r.Sources[k]);
        r.FirstChunk += e.ChkCnt;
        r.AheadHeld += c.AheadBytes;
        ++r.Next;
        r.Pool.Post();
        ++r.Planned;
    }
}

void FolderCheck::PlanEntry(Compared& c, const FileEntry& e, uint32_t index, size_t source) {
    Run& r = *Going;
    c.Entry = e;
    c.Index = index;
    c.FirstChunk = r.FirstChunk;
    c.Readable = false;
    c.Bytes.clear();
    c.Source = nullptr;
    c.Held = nullptr;
    c.Path.clear();
    c.AheadBytes = 0;
    c.At = 0;
    c.Within = 0;
    c.Done = 0;
    c.Result = Compared::Found::Same;
    c.Opened = false;
    c.OutOfMemory = false;
    c.Special = false;
    c.Length = -1;
    c.Fd = -1;
    if (source != KeyIndex::kNone) {
        r.Packed[source] = true;
        const SourceFile& file = r.List.Files[source];
        if (r.Twins[source]) {
            c.How = Compared::Way::Skip;
            return;
        }
        if (file.Special) {
            c.How = Compared::Way::Special;
            return;
        }
        c.How = Compared::Way::Listed;
        c.Source = &file;
        // The package's order mixes the folders, so each folder is held
        // from its first file on, up to a number of folders that leaves the
        // process descriptors to spare; the files of the others are opened
        // by path.
        constexpr size_t kMostHeld = 256;
        if (r.Held.size() < r.List.Folders.size()) {
            r.Held.resize(r.List.Folders.size(), nullptr);
            r.Tried.resize(r.List.Folders.size(), false);
        }
        if (!r.Tried[file.Folder] && r.HeldCount < kMostHeld) {
            r.Tried[file.Folder] = true;
            r.Held[file.Folder] = plat::HoldFolder(r.List.Folders[file.Folder].Found.c_str());
            r.HeldCount += r.Held[file.Folder] != nullptr ? 1 : 0;
        }
        c.Held = r.Held[file.Folder];
        if (c.Held == nullptr) {
            c.Path = r.List.PathOf(file);
        }
    } else {
        // Not a file that the packer would take: the file of its name, if
        // there is one, found here as the packer would find it by its name
        // (the lookup that ignores letter case is one thread's).
        c.How = Compared::Way::ByName;
        c.Path = HostName(Codec, e, index);
        c.Fd = plat::OpenRegularDescriptor(c.Path.c_str(), &c.Special, &c.Length);
        c.Opened = c.Fd >= 0;
        c.OutOfMemory = !c.Opened && errno == ENOMEM;
        r.OpenedAhead += c.Opened ? 1 : 0;
    }
    std::string why;
    PackedFile packed(Pkg);
    if (!packed.Open(e, r.FirstChunk, &why, &c.Bytes)) {
        c.Bytes.clear();
        return; // the structural checks report what is wrong with it
    }
    c.Readable = true;
    c.AheadBytes = e.Len < kAhead ? e.Len : kAhead;
    c.Head.resize(c.AheadBytes);
}

void FolderCheck::Open(void* context, uint64_t n, unsigned) {
    Run& r = *static_cast<FolderCheck*>(context)->Going;
    Compared& c = r.Ring[n % r.Ring.size()];
    c.HeadRead = false;
    int fd = c.Fd;
    c.Fd = -1;
    if (c.How == Compared::Way::Listed && c.Readable) {
        // A listed file is opened as the search found it, never by a lookup
        // that ignores letter case.
        fd = c.Held != nullptr
                 ? plat::OpenFoundRegularIn(c.Held, c.Source->Name.c_str(), &c.Length, &c.Special)
                 : plat::OpenFoundRegular(c.Path.c_str(), &c.Length, &c.Special);
        c.Opened = fd >= 0;
        // errno is this worker's own: the planner learns of memory here.
        c.OutOfMemory = !c.Opened && errno == ENOMEM;
    }
    if (fd < 0) {
        return;
    }
    if (!c.Readable || c.Length != int64_t{c.Entry.Len}) {
        plat::CloseDescriptor(fd);
        return;
    }
    c.HeadRead = ReadSource(fd, c.Head.data(), c.AheadBytes);
    if (c.HeadRead && c.AheadBytes < c.Entry.Len) {
        c.Fd = fd; // the rest is read as the pass compares it
    } else {
        plat::CloseDescriptor(fd);
    }
}

FolderCheck::Compared& FolderCheck::Oldest() {
    Run& r = *Going;
    while (!r.Pool.Done(r.Closed)) {
        r.Pool.WaitFor(r.Closed, 1000);
    }
    return r.Ring[r.Closed % r.Ring.size()];
}

namespace {

constexpr const char* kNotRegular = "its file in the game folder is not a regular file (a named "
                                    "pipe, socket or device), so it is not read";

} // namespace

void FolderCheck::Close(Compared& c) {
    Run& r = *Going;
    if (c.Result == Compared::Found::Differs) {
        CompareCopyWithSource(c.Entry, c.Index,
                              c.Source != nullptr ? r.List.PathOf(*c.Source) : c.Path);
    }
    if (c.Fd >= 0) {
        plat::CloseDescriptor(c.Fd);
        c.Fd = -1;
    }
    if (c.Head.capacity() > kKeptHead) {
        std::vector<uint8_t>().swap(c.Head);
    }
    r.AheadHeld -= c.AheadBytes;
    r.OpenedAhead -= c.How == Compared::Way::ByName && c.Opened ? 1 : 0;
    r.Started = false;
    ++r.Closed;
}

bool FolderCheck::Against(Compared& c, const uint8_t* packed, uint32_t count) {
    Run& r = *Going;
    while (count > 0) {
        const uint8_t* source;
        uint32_t n;
        if (c.Done < c.AheadBytes) {
            source = c.Head.data() + c.Done;
            n = static_cast<uint32_t>(c.AheadBytes - c.Done < count ? c.AheadBytes - c.Done
                                                                    : count);
        } else {
            n = count < kCompareBlock ? count : kCompareBlock;
            if (!ReadSource(c.Fd, r.SourceBytes.get(), n)) {
                Log.Add(Problem::Differs, ShownName(Codec, c.Entry, c.Index),
                        "the game folder's file cannot be read to its end");
                c.Result = Compared::Found::Unfinished;
                return false;
            }
            source = r.SourceBytes.get();
        }
        if (std::memcmp(packed, source, n) != 0) {
            uint32_t k = 0;
            while (packed[k] == source[k]) {
                ++k;
            }
            Log.Add(Problem::Differs, ShownName(Codec, c.Entry, c.Index),
                    Format("it differs from the game folder's file at byte %llu",
                           static_cast<ull>(c.Done + k)));
            c.Result = Compared::Found::Differs;
            return false;
        }
        c.Done += n;
        packed += n;
        count -= n;
    }
    return true;
}

// Tells the lines that come before a file's bytes are compared; false when
// there is nothing to compare (the file is closed).
bool FolderCheck::StartOldest(Compared& c) {
    Run& r = *Going;
    const auto shown = [&] { return ShownName(Codec, c.Entry, c.Index); };
    r.Started = true;
    if (c.OutOfMemory) {
        Close(c);
        throw std::bad_alloc(); // memory that ran out ends the run, as everywhere
    }
    switch (c.How) {
    case Compared::Way::Skip:
        Close(c);
        return false;
    case Compared::Way::Special:
        Log.Add(Problem::NoSource, shown(), kNotRegular);
        Close(c);
        return false;
    case Compared::Way::ByName:
        if (!c.Opened && NoneThere) {
            Close(c); // told once for the whole folder
            return false;
        }
        if (!c.Opened) {
            Log.Add(Problem::NoSource, shown(),
                    c.Special ? kNotRegular : "it is not in the game folder");
            Close(c);
            return false;
        }
        if (r.Walked) {
            Log.Add(Problem::NotTaken, shown(),
                    "it is in the game folder, but the packer would not take it from there");
        }
        break;
    case Compared::Way::Listed:
        if (c.Readable && !c.Opened) {
            Log.Add(Problem::NoSource, shown(),
                    c.Special ? kNotRegular : "its file in the game folder cannot be opened");
            Close(c);
            return false;
        }
        break;
    }
    if (!c.Readable) {
        Close(c);
        return false;
    }
    if (c.Length < 0) {
        Log.Add(Problem::NoSource, shown(), "its file in the game folder cannot be read");
        Close(c);
        return false;
    }
    if (c.Length != int64_t{c.Entry.Len}) {
        Log.Add(Problem::Differs, shown(),
                Format("the game folder's file is %s bytes, the packed file %s",
                       GroupDigits(static_cast<uint64_t>(c.Length)).c_str(),
                       GroupDigits(c.Entry.Len).c_str()));
        c.Result = Compared::Found::Differs;
        Close(c);
        return false;
    }
    if (!c.HeadRead) {
        Log.Add(Problem::Differs, shown(), "the game folder's file cannot be read to its end");
        c.Result = Compared::Found::Unfinished;
        Close(c);
        return false;
    }
    if (c.Entry.Len == 0) {
        Close(c);
        return false;
    }
    return true;
}

bool FolderCheck::Consume(Compared& c, uint64_t offset, const uint8_t* bytes, uint32_t count) {
    const uint64_t end = offset + count;
    while (c.At < c.Bytes.size()) {
        const PackedStretch& stretch = c.Bytes[c.At];
        const uint64_t at = stretch.Offset + c.Within;
        if (at >= end) {
            return false;
        }
        if (at < offset) {
            CompareAlone(c); // the pass has gone past its bytes
            return true;
        }
        const uint32_t left = stretch.Length - c.Within;
        const uint32_t n = end - at < left ? static_cast<uint32_t>(end - at) : left;
        if (!Against(c, bytes + (at - offset), n)) {
            Close(c);
            return true;
        }
        c.Within += n;
        if (c.Within == stretch.Length) {
            ++c.At;
            c.Within = 0;
        }
    }
    Close(c);
    return true;
}

void FolderCheck::CompareAlone(Compared& c) {
    Run& r = *Going;
    PackedFileBytes file(Pkg);
    std::string why;
    if (!file.Open(c.Entry, c.FirstChunk, &why)) {
        Close(c); // the structural checks report what is wrong with it
        return;
    }
    while (c.Done < c.Entry.Len) {
        const uint32_t n = static_cast<uint32_t>(
            c.Entry.Len - c.Done < kCompareBlock ? c.Entry.Len - c.Done : kCompareBlock);
        if (!file.ReadAt(c.Done, r.PackedBytes.get(), n)) {
            Log.Add(Problem::Read, ShownName(Codec, c.Entry, c.Index),
                    "its packed bytes cannot be read");
            break;
        }
        if (!Against(c, r.PackedBytes.get(), n)) {
            break;
        }
    }
    Close(c);
}

void FolderCheck::Block(uint64_t offset, const uint8_t* bytes, uint32_t count) {
    if (Going == nullptr) {
        return;
    }
    Run& r = *Going;
    for (;;) {
        Plan();
        if (r.Closed == r.Planned) {
            return;
        }
        Compared& c = Oldest();
        if (!r.Started && !StartOldest(c)) {
            continue;
        }
        if (!Consume(c, offset, bytes, count)) {
            return; // its bytes lie further on
        }
    }
}

void FolderCheck::Finish() {
    if (Going == nullptr) {
        return;
    }
    Run& r = *Going;
    // The files whose bytes the pass did not reach.
    for (;;) {
        Plan();
        if (r.Closed == r.Planned) {
            break;
        }
        Compared& c = Oldest();
        if (r.Started || StartOldest(c)) {
            CompareAlone(c);
        }
    }
    r.Pool.Stop();
    const std::deque<SourceFile>& sources = r.List.Files;
    for (size_t k = 0; k < sources.size(); ++k) {
        if (!r.Packed[k]) {
            Log.Add(Problem::NotPacked, Codec.Show(r.List.KeyOf(sources[k])),
                    "the packer would take it from the game folder, but the package lacks it");
        }
    }
}

void FolderCheck::CompareCopyWithSource(const FileEntry& e, uint32_t index,
                                        const std::string& path) {
    const NameField field = ParseNameField(e.Name, kNameFieldSize);
    const std::string raw(reinterpret_cast<const char*>(e.Name), field.Length);
    const CopyKind kind = CopyKindOf(raw);
    if (kind == CopyKind::None) {
        return;
    }
    bool special = false;
    const int fd = plat::OpenRegularDescriptor(path.c_str(), &special);
    if (fd < 0) {
        plat::ThrowIfOutOfMemory();
        return; // told by the comparison of the bytes
    }
    const int64_t length = plat::DescriptorLength(fd);
    const Header& h = Pkg.Head();
    const uint64_t end = uint64_t{e.HeaderOffset} + e.HeaderLen;
    const BlobCopy copy{Copies, uint64_t{h.HeaderBlobOffset} + e.HeaderOffset, e.HeaderLen,
                        end <= h.HeaderBlobSize &&
                            uint64_t{h.HeaderBlobOffset} + h.HeaderBlobSize <= Pkg.Size()};
    // The navigator takes the descriptor and closes it.
    const CopyComparison result = CompareCopy(
        kind, [&](Basefile& file) { file.AdoptFound(path.c_str(), fd, length); }, raw.c_str(),
        copy);
    if (result.Result == CopyComparison::Outcome::Differs) {
        Log.Add(Problem::Differs, ShownName(Codec, e, index),
                "as made from the game folder's file, " + result.What);
    }
}

} // namespace qdx
