#include "catalog/ContentScan.h"

#include "catalog/ContentRules.h"

#include "catalog/HeaderExtract.h"
#include "catalog/NameHash.h"
#include "console/DiagChannel.h"
#include "console/PackerStatus.h"
#include "platform/CodePage.h"
#include "platform/FileId.h"
#include "platform/Files.h"
#include "platform/FolderSearch.h"
#include "platform/FoundFiles.h"
#include "platform/NameMatch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Windows paths hold at most this many characters; a folder search past it
// finds nothing there.
constexpr size_t kMaxSearchPatternChars = 259;

// What one scan shares among its nested calls.
struct Scan {
    Scan(ScanSink& sink, const plat::PackageNameEncoder& names)
        : Sink(sink), Names(names), Mode(sink.Mode()) {}

    ScanSink& Sink;
    const plat::PackageNameEncoder& Names;
    // The code page of the packed names, whose folders are split by it.
    const uint32_t NameCodePage = plat::NamesCodePage(plat::ChosenCodePage().Number);
    ScanMode Mode;
    // The folders that hold the one being listed, where a scan that goes on
    // past problems tells them: the current folder and those above it, then
    // the folders of the walk down to the one being listed.
    std::vector<plat::FileId> Holding;
    // A folder that leads back to one that holds it is followed as the
    // build follows it, until the first problem met on the way: the build
    // ends there, and the folder is told with that problem's status. The
    // walk then leaves the folder, whose contents it has seen before.
    bool InLoop = false;
    std::string LoopPath; // the folder, as the search found it
    bool Abandon = false; // leaving the folder
};

// Hands a problem to the sink; one met inside a folder that leads back is
// told as that folder's.
void Report(Scan& scan, const ScanProblem& problem) {
    if (!scan.InLoop) {
        scan.Sink.Problem(problem);
        return;
    }
    ScanProblem loop = problem;
    loop.Kind = ProblemKind::FolderLoop;
    loop.What = "This folder leads back to a folder that holds it, so the build goes round "
                "through it until it ends:";
    loop.Path = scan.LoopPath.c_str();
    loop.Packed = nullptr;
    scan.Sink.Problem(loop);
    scan.Abandon = true;
}

// One folder being listed, and the entry at hand.
struct Listing {
    Scan& S;
    const std::string& Folder; // the pattern's folder part, up to its last '\'
    uint32_t Serial;           // which search of the scan this is
    plat::OpenFolderSearch Search;
    plat::FolderEntry Entry;
};

// The entry's path on disk; its name alone when the path does not fit.
void FoundPathOf(const Listing& at, char* found, size_t size) {
    if (!plat::FolderSearchFoundPath(at.Search.get(), at.Entry, found, size)) {
        std::snprintf(found, size, "%s", at.Entry.Name);
    }
}

// A problem whose packer's lines are up to three, then its status.
ScanProblem LinesProblem(ProblemKind kind, int status, const char* what, const char* path,
                         const char* line1, const char* line2 = nullptr,
                         const char* line3 = nullptr) {
    ScanProblem problem{kind, status, what, path};
    problem.Lines[0] = line1;
    problem.Lines[1] = line2;
    problem.Lines[2] = line3;
    return problem;
}

// A problem at which the packer ends with status 999 and the diagnostic
// "<shown> name too long (80 chars max)": a path of length characters, past
// the limit.
void TooLong(const Listing& at, ProblemKind kind, const char* what, const char* shown,
             size_t length, size_t limit, const char* packed = nullptr) {
    // Room for a path past what Windows can search, which is such a problem.
    char found[1024];
    FoundPathOf(at, found, sizeof found);
    char message[1200];
    std::snprintf(message, sizeof message, "%s name too long (%d chars max)", shown, kMaxNameChars);
    ScanProblem problem{kind, kFatalStatus, what, found, packed};
    problem.End = PackerEnd::Fatal;
    problem.Message = message;
    problem.Length = length;
    problem.Limit = limit;
    Report(at.S, problem);
}

// An entry whose name cannot be packed, named by its path on disk.
void RefuseName(const Listing& at, const char* firstLine) {
    char found[260];
    FoundPathOf(at, found, sizeof found);
    char shown[264];
    std::snprintf(shown, sizeof shown, "  %s", found);
    Report(at.S, LinesProblem(ProblemKind::NameRefused, kStatusNameRefused, firstLine, found,
                              firstLine, shown, "Rename it."));
}

// Refuses an entry whose name the code page cannot hold, or that Windows
// cannot hold (FaultOfName). fits tells whether its name was converted
// whole. True when the name may be packed.
bool CheckName(const Listing& at, bool fits) {
    if (!fits || !at.Entry.InCodePage) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "This name cannot be written in code page %s:", at.S.Names.Label());
        RefuseName(at, line);
        return false;
    }
    switch (FaultOfName(at.Entry.Name)) {
    case plat::NameFault::None:
        return true;
    case plat::NameFault::Character:
        RefuseName(at, "This name holds a character that Windows does not allow in names:");
        return false;
    case plat::NameFault::Device:
        // Windows would open the device instead of the file.
        RefuseName(at, "This name is a device name that Windows keeps for itself:");
        return false;
    case plat::NameFault::DroppedEnd:
        RefuseName(at, "This name ends in a dot or a space, which Windows drops from names:");
        return false;
    }
    return false;
}

// A folder that cannot be read (whole), named as the host or the pattern
// names it.
void FolderUnreadable(Scan& scan, const char* folder, const char* what) {
    char line[1200];
    std::snprintf(line, sizeof line, "Error reading %s.", folder);
    Report(scan, LinesProblem(ProblemKind::Unreadable, kStatusReadError, what, folder, line));
}

// A file whose length could not be taken (it could not be opened, or it is
// not a regular file), with the lines of a file that staging fails to open:
// such a file is never packed.
void RefuseUnopened(Scan& scan, const FileNode& node) {
    char line[1200];
    std::snprintf(line, sizeof line, "Adding '%s' length: -1", plat::ShownName(node.Path).Text());
    ScanProblem problem = LinesProblem(
        ProblemKind::SpecialFile, kStatusNullPointer,
        "This file cannot be opened, or is not an ordinary file:", node.FoundPath, line);
    problem.End = PackerEnd::NullPointer;
    problem.Message = "ERROR - Failed to open file.";
    scan.Sink.Problem(problem);
}

// A read or seek error met while the header copy was made.
void RefuseUnread(Scan& scan, const FileNode& node) {
    char line[1200];
    std::snprintf(line, sizeof line, "Error reading %s.", plat::ShownName(node.Path).Text());
    Report(scan, LinesProblem(ProblemKind::Unreadable, kStatusReadError,
                              "This file cannot be read:", node.FoundPath, line));
}

// Ends at a folder search that found no entries because the folder, or the
// kind of one of its entries, could not be read; or because the search could
// not be allocated. A folder that is not there is no error, unless its
// parent's search has just listed it (listed): then, on Windows one whose
// whole path passes the system's limit, it would leave its files out unseen.
void CheckSearchFailure(Scan& scan, const plat::SearchFailure& failure, const std::string& folder,
                        bool listed) {
    if (failure.Outcome == plat::SearchOutcome::NoMemory) {
        scan.Sink.FailNullPointer("ERROR - folder search.", OLVEX_HERE);
    }
    if (failure.Outcome == plat::SearchOutcome::Unreadable) {
        FolderUnreadable(scan, failure.Path, "This folder cannot be read:");
    } else if (listed && failure.Outcome == plat::SearchOutcome::NotThere) {
        FolderUnreadable(scan, folder.c_str(),
                         "This folder cannot be searched (is its whole path too long?):");
    }
}

// Whether a folder's identity is that of one that holds the folder being
// listed: the walk goes round through it until the path passes what the
// system can search.
bool LeadsBack(const Scan& scan, const char* foundPath, plat::FileId* id) {
    if (!plat::FoundFileId(foundPath, id)) {
        return false; // cannot be told: entered, as the build enters it
    }
    for (const plat::FileId& holder : scan.Holding) {
        if (holder == *id) {
            return true;
        }
    }
    return false;
}

int ScanPattern(Scan& scan, const char* searchPattern, bool listed);

// A sub-folder of the folder being listed: depth first, its files join the
// catalog here.
void ScanFolder(Listing& at) {
    Scan& scan = at.S;
    const plat::FolderEntry& entry = at.Entry;
    if (std::strcmp(entry.Name, ".") == 0 || std::strcmp(entry.Name, "..") == 0) {
        return;
    }
    if (at.Folder.empty()) {
        DiagReport(4, OLVEX_HERE, "ERROR: No backslash found in path. (last_slash)");
        return;
    }
    // The folder's name goes into the packed name of every file below it, so
    // it must be a name that the package can hold.
    char packed[260];
    if (!CheckName(at, scan.Names.Encode(entry.Name, packed, sizeof packed))) {
        return; // a scan that goes on past problems does not enter it
    }
    // A folder whose search passes the length of a Windows path holds no
    // file whose name the package could hold, and Windows could not search
    // it: the build ends as for a name too long.
    const std::string below = at.Folder + entry.Name + "\\*.*";
    if (below.size() > kMaxSearchPatternChars) {
        TooLong(at, ProblemKind::PathTooLong, "This folder's path is longer than Windows allows:",
                plat::ShownName(below.c_str()).Text(), below.size(), kMaxSearchPatternChars);
        return;
    }
    if (scan.Mode == ScanMode::Build) {
        ScanPattern(scan, below.c_str(), true);
        return;
    }
    // A walk that goes on past problems follows a folder that leads back
    // to one that holds it only up to its first problem there.
    char found[1024];
    FoundPathOf(at, found, sizeof found);
    plat::FileId id;
    const bool entersLoop = LeadsBack(scan, found, &id) && !scan.InLoop;
    if (entersLoop) {
        scan.InLoop = true;
        scan.LoopPath = found;
    }
    scan.Holding.push_back(id);
    ScanPattern(scan, below.c_str(), true);
    scan.Holding.pop_back();
    if (entersLoop) {
        scan.InLoop = false;
        scan.Abandon = false;
    }
}

// Takes a file of a packed type into the catalog: its length, its header
// copy. True when it was appended.
bool CatalogFile(Listing& at, const char* name) {
    Scan& scan = at.S;
    ScanSink& sink = scan.Sink;
    const plat::FolderEntry& entry = at.Entry;
    // Every open from here on is of the entry found.
    char foundPath[260];
    if (!plat::FolderSearchFoundPath(at.Search.get(), entry, foundPath, sizeof foundPath)) {
        foundPath[0] = '\0'; // opens nothing
    }
    FileNode* node = sink.Records().NewPacked<FileNode>();
    if (node == nullptr || !node->SetPaths(sink.Records(), name, name, foundPath)) {
        sink.FailNullPointer("ERROR - new file node.", OLVEX_HERE);
    }
    // An entry that is not a regular file (a named pipe, a device) ends the
    // build below, before any open for a header copy.
    bool special = entry.Special;
    // One open serves the header copy, with the length that the search saw,
    // or that the open file tells where the search cannot.
    int64_t length = entry.Size;
    // A found path too long to hold opens nothing, here as later.
    int source = -1;
    if (!special && node->FoundPath[0] != '\0') {
        source = length >= 0 ? plat::FolderSearchOpenFound(at.Search.get(), entry)
                             : plat::OpenFoundRegular(node->FoundPath, &length, &special);
        // Memory that ran out for the open is no file that cannot be opened.
        if (source < 0 && errno == ENOMEM) {
            sink.FailNullPointer("ERROR - file scan.", OLVEX_HERE);
        }
    }
    node->SourceLen = source >= 0 ? length : -1;
    // A length beyond the format's reach is refused later by its SourceLen.
    node->Len =
        node->SourceLen < 0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(node->SourceLen));
    node->HashId = NameHash(node->Name);
    if (special) {
        RefuseUnopened(scan, *node);
        return false;
    }
    bool readFailed = false;
    const bool sprite = MatchExtension(node->Path, ".QDR") != nullptr;
    const bool sound = !sprite && MatchExtension(node->Path, ".WAV") != nullptr;
    // A sound or sprite that did not open for its length is opened once
    // more by the build, for its header copy alone.
    int64_t copyLength = length;
    if (source < 0 && (sprite || sound) && scan.Mode == ScanMode::Build &&
        node->FoundPath[0] != '\0') {
        bool nowSpecial = false;
        source = plat::OpenFoundRegular(node->FoundPath, &copyLength, &nowSpecial);
    }
    if (source < 0 && (sprite || sound)) {
        ScanProblem problem{ProblemKind::HeaderCopyUnopened, kFatalStatus,
                            "This file cannot be opened for its header copy:",
                            node->FoundPath[0] != '\0' ? node->FoundPath : entry.Name};
        problem.End = PackerEnd::Fatal;
        problem.Message = "header copy cannot be opened";
        Report(scan, problem);
        return false;
    }
    try {
        if (sprite) {
            IffFile file;
            file.AdoptFound(node->FoundPath, source, copyLength);
            SpriteCopyExtent outcome = SpriteCopyExtent::Found;
            node->Header = SpriteCopyFrom(file, node->Path, &node->HeaderLen, &node->HeaderZeros,
                                          &readFailed, &outcome);
            if (outcome != SpriteCopyExtent::Found && !readFailed) {
                sink.WithoutCopy(*node, outcome == SpriteCopyExtent::NoHeader);
            }
        } else if (sound) {
            RiffFile file;
            file.AdoptFound(node->FoundPath, source, copyLength);
            node->Header = SoundCopyFrom(file, node->Path, &node->HeaderLen, &readFailed);
        } else {
            if (source >= 0) {
                plat::CloseDescriptor(source);
            }
            if (MatchExtension(node->Path, ".BIK") != nullptr) {
                node->Header = MovieHeader(node->Path, &node->HeaderLen);
            }
        }
    } catch (const std::bad_alloc&) {
        // A copy left out would give a package that differs from its
        // sources: the build ends instead.
        sink.FailNullPointer("ERROR - header copy.", OLVEX_HERE);
    }
    if (node->Header != nullptr) {
        // The copy joins the other records; a small one is copied there.
        node->Header = sink.Records().Keep(
            node->Header, static_cast<size_t>(node->HeaderLen - node->HeaderZeros));
        if (node->Header == nullptr) {
            sink.FailNullPointer("ERROR - header copy.", OLVEX_HERE);
        }
    }
    if (readFailed) {
        RefuseUnread(scan, *node);
        return false;
    }
    // A sound or sprite that cannot be opened has ended the build at its
    // header copy already; any other file whose length could not be taken,
    // or one that opened for its copy only, ends the build here.
    if (node->SourceLen < 0) {
        RefuseUnopened(scan, *node);
        return false;
    }
    sink.Append(node);
    return true;
}

// Hands a file of a packed type to a sink that lists, without opening it.
void ListFile(Listing& at, const char* name, size_t nameLength) {
    char found[1024];
    if (!plat::FolderSearchFoundPath(at.Search.get(), at.Entry, found, sizeof found)) {
        found[0] = '\0'; // opens nothing
    }
    const size_t foundLength = std::strlen(found);
    const size_t entryLength = std::strlen(at.Entry.Name);
    const size_t lastSeparator =
        plat::LastSeparator(std::string_view(name, nameLength), at.S.NameCodePage);
    const size_t folderLength = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
    at.S.Sink.Listed(ListedFile{found, foundLength >= entryLength ? foundLength - entryLength : 0,
                                name, folderLength, at.Serial, at.Entry.Special});
}

// A file of the folder being listed. True when it joined the catalog.
bool ScanFile(Listing& at) {
    Scan& scan = at.S;
    const plat::FolderEntry& entry = at.Entry;
    // The folder part holds at most what a search takes, so both parts fit;
    // a path that did not would be far beyond a packed name's length.
    char joined[2 * sizeof entry.Name];
    const size_t entryLength = std::strlen(entry.Name);
    if (at.Folder.size() + entryLength >= sizeof joined) {
        TooLong(at, ProblemKind::NameTooLong, "This name is too long:", entry.Name,
                at.Folder.size() + entryLength, static_cast<size_t>(kMaxNameChars - 1));
        return false;
    }
    std::memcpy(joined, at.Folder.data(), at.Folder.size());
    std::memcpy(joined + at.Folder.size(), entry.Name, entryLength + 1);
    // The name in the code page in which the package stores it.
    char packed[260];
    const bool fits = scan.Names.Encode(joined, packed, sizeof packed);
    char name[sizeof packed];
    size_t nameLength = 0;
    for (; packed[nameLength] != '\0'; ++nameLength) {
        name[nameLength] = plat::UpperAscii(packed[nameLength]);
    }
    name[nameLength] = '\0';
    if (nameLength >= static_cast<size_t>(kMaxNameChars)) {
        TooLong(at, ProblemKind::NameTooLong,
                "This path is 80 characters or more in the package:", plat::ShownName(name).Text(),
                nameLength, static_cast<size_t>(kMaxNameChars - 1), name);
        return false;
    }
    if (!MatchesAnyExtension(name, PackedExtensions)) {
        char found[260];
        FoundPathOf(at, found, sizeof found);
        scan.Sink.PassedOver(found, entry.Name, entry.Attributes,
                             MatchesAnyExtension(name, IgnoredExtensions));
        return false;
    }
    if (!CheckName(at, fits)) {
        return false;
    }
    if (scan.Mode == ScanMode::List) {
        ListFile(at, name, nameLength);
        return false;
    }
    return CatalogFile(at, name);
}

// listed: the pattern is that of a folder which its parent's search has just
// listed, so that a search that finds no folder there has lost it.
int ScanPattern(Scan& scan, const char* searchPattern, bool listed) {
    const std::string pattern = NormalizeSearchPattern(searchPattern);
    const size_t lastSlash = plat::LastSeparator(pattern, plat::HostCodePage());
    // The folder part, up to and including the last backslash; empty when the
    // pattern names an entry of the current folder.
    const std::string folder =
        lastSlash == std::string::npos ? std::string() : pattern.substr(0, lastSlash + 1);

    Listing at{scan, folder, scan.Sink.NumberSearch(), nullptr, {}};
    plat::SearchFailure failure;
    at.Search.reset(plat::FolderSearchFirst(
        pattern.c_str(), &at.Entry, &failure,
        scan.Mode == ScanMode::List ? plat::SearchDetail::Kinds : plat::SearchDetail::Full));
    if (at.Search == nullptr) {
        CheckSearchFailure(scan, failure, folder, listed);
        return 0;
    }
    // A walk that stops at loops holds the folder that a root pattern lists
    // from its first entry on.
    const bool holdsRoot = scan.Mode != ScanMode::Build && !listed;
    if (holdsRoot) {
        char found[1024];
        FoundPathOf(at, found, sizeof found);
        found[std::strlen(found) - std::strlen(at.Entry.Name)] = '\0';
        plat::FileId id;
        scan.Holding.push_back(
            plat::FoundFileId(found[0] != '\0' ? found : ".", &id) ? id : plat::FileId{});
    }
    int appended = 0;
    do {
        // A long scan stops here within one entry when the build is interrupted.
        scan.Sink.CheckInterrupt();
        if ((at.Entry.Attributes & plat::kAttrDirectory) != 0) {
            ScanFolder(at);
        } else if (ScanFile(at)) {
            appended = 1;
        }
    } while (!scan.Abandon && plat::FolderSearchNext(at.Search.get(), &at.Entry));
    const bool cutShort = plat::FolderSearchFailed(at.Search.get());
    at.Search.reset();
    if (holdsRoot) {
        scan.Holding.pop_back();
    }
    if (cutShort && !scan.Abandon) {
        FolderUnreadable(scan, folder.c_str(), "This folder cannot be read whole:");
    }
    return appended;
}

// The identities of the current folder and of every folder above it.
std::vector<plat::FileId> CurrentFolderAndAbove() {
    std::vector<plat::FileId> ids;
    std::string path = ".";
    // A chain of folders deeper than this is no game folder's.
    for (int depth = 0; depth < 256; ++depth) {
        plat::FileId id;
        if (!plat::FoundFileId(path.c_str(), &id) || (!ids.empty() && ids.back() == id)) {
            break;
        }
        ids.push_back(id);
        path = depth == 0 ? std::string("..") : path + plat::kHostSeparator + "..";
    }
    return ids;
}

// Refuses a code page that the names cannot be packed in: the folder names
// and extensions that the scan looks for would not match, or the system
// cannot convert to it.
void RefuseCodePage(ScanSink& sink, const plat::PackageNameEncoder& names) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "OLVEX_CODEPAGE=%s names no code page that can be used:", names.Label());
    char first[200];
    if (names.State() == plat::ConverterState::NotAscii) {
        std::snprintf(first, sizeof first,
                      "OLVEX_CODEPAGE=%s names a code page that changes the ASCII letters, "
                      "digits or punctuation of names.",
                      names.Label());
    } else {
        std::snprintf(first, sizeof first, "OLVEX_CODEPAGE=%s names no code page known here.",
                      names.Label());
    }
    sink.Problem(
        LinesProblem(ProblemKind::CodePage, kStatusNameRefused, line, "", first,
                     "Give the number of a Windows code page, such as 1252, or leave it unset."));
}

} // namespace

int ScanContent(const char* searchPattern, ScanSink& sink) {
    if (searchPattern == nullptr) {
        DiagReport(4, OLVEX_HERE,
                   "ERROR: NULL search path passed to GetPatchedFileInfo() (_search_path)");
        return 0;
    }
    // Names are packed in the code page that the game on Windows reads them
    // in; one that this system cannot convert to ends the build before any
    // file is looked at.
    const plat::PackageNameEncoder names;
    if (names.State() == plat::ConverterState::NoMemory) {
        sink.FailNullPointer("ERROR - out of memory.", OLVEX_HERE);
    }
    if (!names.Usable()) {
        RefuseCodePage(sink, names);
        return 0;
    }
    // The scan's paths and names are texts that allocate; without memory
    // for one the build ends as it does for any other allocation.
    try {
        Scan scan(sink, names);
        if (scan.Mode != ScanMode::Build) {
            scan.Holding = CurrentFolderAndAbove();
        }
        return ScanPattern(scan, searchPattern, false);
    } catch (const std::bad_alloc&) {
        sink.FailNullPointer("ERROR - file scan.", OLVEX_HERE);
    }
}

std::vector<std::string> CampaignCaseVariants(const std::string& name) {
    struct Place {
        const char* Folder;
        std::string Leaf;
    };
    const Place places[] = {{"Data\\CampaignData", name + ".ini"},
                            {"Maps", name},
                            {"Audio", name},
                            {"Voice", name},
                            {"Cinematics", name}};
    std::vector<std::string> variants;
    for (const Place& place : places) {
        const std::string pattern = std::string(place.Folder) + "\\*.*";
        plat::FolderEntry entry;
        plat::SearchFailure failure;
        const plat::OpenFolderSearch search(
            plat::FolderSearchFirst(pattern.c_str(), &entry, &failure));
        if (search == nullptr) {
            if (failure.Outcome == plat::SearchOutcome::NoMemory) {
                throw std::bad_alloc();
            }
            continue;
        }
        std::vector<std::string> found;
        do {
            if (plat::SameIgnoringCase(entry.Name, place.Leaf)) {
                char path[1024];
                if (!plat::FolderSearchFoundPath(search.get(), entry, path, sizeof path)) {
                    std::snprintf(path, sizeof path, "%s", entry.Name);
                }
                found.emplace_back(path);
            }
        } while (plat::FolderSearchNext(search.get(), &entry));
        if (found.size() > 1) {
            variants.insert(variants.end(), found.begin(), found.end());
        }
    }
    return variants;
}
