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
#include "qdx/reader/PackageName.h"
#include "qdx/reader/PackedFile.h"
#include "qdx/verify/HeaderCopyCheck.h"

#include <algorithm>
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
            Complete = false; // a folder that cannot be read whole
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

bool ReadAll(PackedFile& file, uint8_t* out, uint32_t count) {
    uint32_t got = 0;
    while (got < count) {
        int64_t n = file.Read(out + got, count - got);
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

bool FolderCheck::Run(const std::string& game, const std::string& campaign) {
    std::string name = campaign;
    if (name.empty() && !CampaignNameOf(Pkg, Codec, &name)) {
        Log.Add(Problem::Folder, "",
                "the package holds no settings file DATA\\CAMPAIGNDATA\\<name>.INI to name the "
                "campaign, so the game folder's campaign files are not listed (name the "
                "campaign with --campaign)");
    }
    // The packer runs in the game folder, and its scan lists the folder from
    // there; the packed files are found by their names from there too.
    if (!plat::ChangeFolder(game.c_str())) {
        plat::ThrowIfOutOfMemory();
        Listed = false;
        return true;
    }
    // A name taken from the package is in capitals, while the packer took
    // the folders of the name as it was typed: among folders whose names
    // differ only in letter case, the package does not tell which.
    if (campaign.empty() && !name.empty()) {
        const std::vector<std::string> variants = CampaignCaseVariants(name);
        if (!variants.empty()) {
            std::string shown;
            for (const std::string& variant : variants) {
                shown += (shown.empty() ? "" : ", ") + EscapeControls(variant);
            }
            Log.Add(Problem::Folder, "",
                    "the game folder holds the campaign's places in more than one spelling of "
                    "letter case (" +
                        shown +
                        "), and the package does not tell which the packer was given, so the "
                        "game folder is not compared (name the campaign with --campaign, "
                        "spelled as the packer was given it)");
            return true;
        }
    }
    SourceList list;
    Listing listing(list);
    if (!name.empty()) {
        try {
            ScanContent(CampaignPattern(kSettingsPattern, name).c_str(), listing);
            for (const char* root : ContentRootPatterns) {
                ScanContent(CampaignPattern(root, name).c_str(), listing);
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    Listed = listing.Complete;
    const std::deque<SourceFile>& sources = list.Files;
    if (!Listed) {
        return true; // nothing is compared with a folder only partly read
    }
    // Where the packer would end instead of making a package.
    for (const Listing::Kept& problem : listing.Problems) {
        std::string what = problem.What;
        if (!what.empty() && what.back() == ':') {
            what.pop_back();
        }
        Log.Add(Problem::Folder, EscapeControls(problem.Path),
                Format("%s: the packer ends here with status %d", what.c_str(), problem.Status));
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
    KeyIndex keys(list, order);
    std::vector<bool> packed(sources.size(), false);
    // The sources whose key another source shares.
    std::vector<bool> twins(sources.size(), false);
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
            Log.Add(Problem::Folder, Codec.Show(list.KeyOf(a)),
                    Format("the game folder holds %s and %s, which would both be packed under "
                           "this name: the packer stops at them (rename one)",
                           EscapeControls(list.PathOf(a)).c_str(),
                           EscapeControls(list.PathOf(b)).c_str()));
            for (size_t t = k; t < same; ++t) {
                packed[order[t]] = true;
                twins[order[t]] = true;
            }
        }
        k = same;
    }
    if (!Pkg.Fits(Pkg.FileTable())) {
        return true; // nothing can be compared; reported with the header
    }
    ByteBlock packedBytes = AllocateBlock(kCompareBlock);
    ByteBlock sourceBytes = AllocateBlock(kCompareBlock);
    if (packedBytes == nullptr || sourceBytes == nullptr) {
        return false;
    }
    // The files in blocks: first every name of a block is looked up, then
    // each file is compared.
    constexpr uint32_t kBlock = 1024;
    std::vector<std::string> blockKeys(kBlock);
    std::vector<size_t> blockSources(kBlock);
    const uint32_t count = Pkg.Head().FileInfoCount;
    uint64_t firstChunk = 0;
    bool readable = true;
    for (uint32_t first = 0; readable && first < count; first += kBlock) {
        uint32_t n = count - first < kBlock ? count - first : kBlock;
        for (uint32_t k = 0; k < n; ++k) {
            FileEntry e;
            if (!Pkg.ReadFile(first + k, &e)) {
                n = k; // reported by the structural checks
                readable = false;
                break;
            }
            // Names are matched in the package's own bytes, as the packer made them.
            const NameField field = ParseNameField(e.Name, kNameFieldSize);
            blockKeys[k] =
                MatchKey(std::string(reinterpret_cast<const char*>(e.Name), field.Length));
        }
        keys.FindMany(blockKeys.data(), n, blockSources.data());
        for (uint32_t k = 0; k < n; ++k) {
            FileEntry e;
            if (!Pkg.ReadFile(first + k, &e)) {
                readable = false;
                break;
            }
            CompareEntry(e, first + k, firstChunk, !name.empty(), list, blockSources[k], twins,
                         packed, packedBytes.get(), sourceBytes.get());
            firstChunk += e.ChkCnt;
            Bar.Advance(e.Len);
        }
    }

    for (size_t k = 0; k < sources.size(); ++k) {
        if (!packed[k]) {
            Log.Add(Problem::NotPacked, Codec.Show(list.KeyOf(sources[k])),
                    "the packer would take it from the game folder, but the package lacks it");
        }
    }
    return true;
}

void FolderCheck::CompareEntry(const FileEntry& e, uint32_t index, uint64_t firstChunk, bool walked,
                               const SourceList& list, size_t source,
                               const std::vector<bool>& twins, std::vector<bool>& packed,
                               uint8_t* packedBytes, uint8_t* sourceBytes) {
    const std::deque<SourceFile>& sources = list.Files;
    // The name to show, made only for a line that tells of the file.
    const auto shown = [&] { return ShownName(Codec, e, index); };
    std::string path;
    const SourceFile* walkedFile = nullptr;
    if (source != KeyIndex::kNone) {
        const size_t at = source;
        packed[at] = true;
        if (twins[at]) {
            return; // told with the folder's names
        }
        if (sources[at].Special) {
            Log.Add(Problem::NoSource, shown(),
                    "its file in the game folder is not a regular file (a named pipe, socket or "
                    "device), so it is not read");
            return;
        }
        walkedFile = &sources[at];
    } else {
        path = HostName(Codec, e, index);
        bool special = false;
        const int fd = plat::OpenRegularDescriptor(path.c_str(), &special);
        if (fd < 0) {
            plat::ThrowIfOutOfMemory();
            Log.Add(Problem::NoSource, shown(),
                    special ? "its file in the game folder is not a regular file (a named pipe, "
                              "socket or device), so it is not read"
                            : "it is not in the game folder");
            return;
        }
        plat::CloseDescriptor(fd);
        if (walked) {
            Log.Add(Problem::NotTaken, shown(),
                    "it is in the game folder, but the packer would not take it from there");
        }
    }
    if (!Compare(e, index, firstChunk, list, walkedFile, path, packedBytes, sourceBytes)) {
        CompareCopyWithSource(e, index, walkedFile != nullptr ? list.PathOf(*walkedFile) : path);
    }
}

FolderCheck::~FolderCheck() {
    for (plat::HeldFolder* folder : Held) {
        plat::ReleaseFolder(folder);
    }
}

int FolderCheck::OpenSource(const SourceList& list, const SourceFile* walked,
                            const std::string& path, bool* special, int64_t* length) {
    if (walked == nullptr) {
        return plat::OpenRegularDescriptor(path.c_str(), special, length);
    }
    // The package's order mixes the folders, so each folder is held from its
    // first file on, up to a number of folders that leaves the process
    // descriptors to spare; the files of the others are opened by path.
    constexpr size_t kMostHeld = 256;
    if (Held.size() < list.Folders.size()) {
        Held.resize(list.Folders.size(), nullptr);
        Tried.resize(list.Folders.size(), false);
    }
    const uint32_t folder = walked->Folder;
    if (!Tried[folder] && HeldCount < kMostHeld) {
        Tried[folder] = true;
        Held[folder] = plat::HoldFolder(list.Folders[folder].Found.c_str());
        HeldCount += Held[folder] != nullptr ? 1 : 0;
    }
    if (Held[folder] == nullptr) {
        return plat::OpenRegularDescriptor(list.PathOf(*walked).c_str(), special, length);
    }
    return plat::OpenFoundRegularIn(Held[folder], walked->Name.c_str(), length, special);
}

bool FolderCheck::Compare(const FileEntry& e, uint32_t index, uint64_t firstChunk,
                          const SourceList& list, const SourceFile* walked, const std::string& path,
                          uint8_t* packed, uint8_t* source) {
    const auto name = [&] { return ShownName(Codec, e, index); };
    PackedFile file(Pkg);
    std::string why;
    if (!file.Open(e, firstChunk, &why)) {
        return true; // the structural checks report what is wrong with it
    }
    bool special = false;
    int64_t length = -1;
    const int in = OpenSource(list, walked, path, &special, &length);
    if (in < 0) {
        plat::ThrowIfOutOfMemory();
        Log.Add(Problem::NoSource, name(),
                special ? "its file in the game folder is not a regular file (a named pipe, "
                          "socket or device), so it is not read"
                        : "its file in the game folder cannot be opened");
        return true;
    }
    if (length < 0) {
        Log.Add(Problem::NoSource, name(), "its file in the game folder cannot be read");
        plat::CloseDescriptor(in);
        return true;
    }
    if (static_cast<uint64_t>(length) != e.Len) {
        Log.Add(Problem::Differs, name(),
                Format("the game folder's file is %lld bytes, the packed file %u",
                       static_cast<long long>(length), e.Len));
        plat::CloseDescriptor(in);
        return false;
    }
    bool same = true;
    for (uint64_t at = 0; at < e.Len;) {
        const uint32_t n =
            static_cast<uint32_t>(e.Len - at < kCompareBlock ? e.Len - at : kCompareBlock);
        if (!ReadAll(file, packed, n)) {
            Log.Add(Problem::Read, name(), "its packed bytes cannot be read");
            break;
        }
        if (!ReadSource(in, source, n)) {
            Log.Add(Problem::Differs, name(), "the game folder's file cannot be read to its end");
            break;
        }
        if (std::memcmp(packed, source, n) != 0) {
            uint32_t k = 0;
            while (packed[k] == source[k]) {
                ++k;
            }
            Log.Add(Problem::Differs, name(),
                    Format("it differs from the game folder's file at byte %llu",
                           static_cast<ull>(at + k)));
            same = false;
            break;
        }
        at += n;
    }
    plat::CloseDescriptor(in);
    return same;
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
