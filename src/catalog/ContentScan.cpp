#include "catalog/ContentScan.h"

#include "catalog/ContentRules.h"

#include "catalog/HeaderExtract.h"
#include "catalog/NameHash.h"
#include "console/ConsolePrint.h"
#include "console/DiagChannel.h"
#include "console/PackerStatus.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/FolderSearch.h"
#include "platform/FoundFiles.h"
#include "platform/NameMatch.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// What one scan shares among its nested calls.
struct Scan {
    ScanSink& Sink;
    const plat::PackageNameEncoder& Names;
};

// The entry's path on disk, for a message.
void FoundPathOf(plat::FolderSearch* search, const plat::FolderEntry& entry, char* found,
                 size_t size) {
    if (!plat::FolderSearchFoundPath(search, entry, found, size)) {
        std::snprintf(found, size, "%s", entry.Name);
    }
}

// Notes a problem of an entry, by its path on disk, in a collecting scan.
void NoteEntry(ScanSink& sink, plat::FolderSearch* search, const plat::FolderEntry& entry,
               ProblemKind kind, int status, const char* what) {
    // Room for a path past what Windows can search, which is such a problem.
    char found[1024];
    FoundPathOf(search, entry, found, sizeof found);
    sink.Problem(kind, status, found, what);
}

// Ends the build at an entry whose name cannot be packed, naming the entry
// by its path on disk. A scan that collects its problems notes it instead,
// and the entry is left out.
void RefuseName(const Scan& scan, plat::FolderSearch* search, const plat::FolderEntry& entry,
                const char* firstLine) {
    char found[260];
    FoundPathOf(search, entry, found, sizeof found);
    if (scan.Sink.Collects()) {
        scan.Sink.Problem(ProblemKind::NameRefused, kStatusNameRefused, found, firstLine);
        return;
    }
    plat::FolderSearchClose(search);
    ConsolePrint(1, OLVEX_HERE, "%s", firstLine);
    ConsolePrint(1, OLVEX_HERE, "  %s", found);
    ConsolePrint(1, OLVEX_HERE, "Rename it.");
    scan.Sink.Fail(kStatusNameRefused);
}

// Refuses an entry whose name the code page cannot hold, that holds a
// character Windows forbids, or that is a device name. fits tells whether
// its name was converted whole. True when the name may be packed.
bool CheckName(const Scan& scan, plat::FolderSearch* search, const plat::FolderEntry& entry,
               bool fits) {
    if (!fits || !entry.InCodePage) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "This name cannot be written in code page %s:", scan.Names.Label());
        RefuseName(scan, search, entry, line);
        return false;
    }
    if (ForbiddenInName(entry.Name)) {
        RefuseName(scan, search, entry,
                   "This name holds a character that Windows does not allow in names:");
        return false;
    }
    // Windows would open the device instead of the file.
    if (plat::IsDeviceName(entry.Name)) {
        RefuseName(scan, search, entry,
                   "This name is a device name that Windows keeps for itself:");
        return false;
    }
    return true;
}

// Ends the build at a folder search that found no entries because the
// folder, or the kind of one of its entries, could not be read; or because
// the search could not be allocated. A folder that is not there is no error.
void CheckSearchFailure(const Scan& scan, const plat::SearchFailure& failure) {
    if (failure.Outcome == plat::SearchOutcome::NoMemory) {
        scan.Sink.FailNullPointer("ERROR - folder search.", OLVEX_HERE);
    }
    if (failure.Outcome == plat::SearchOutcome::Unreadable) {
        if (scan.Sink.Collects()) {
            scan.Sink.Problem(ProblemKind::Unreadable, kStatusReadError, failure.Path,
                              "This folder cannot be read:");
            return;
        }
        ConsolePrint(1, OLVEX_HERE, "Error reading %s.", failure.Path);
        scan.Sink.Fail(kStatusReadError);
    }
}

// Ends the build at a file whose length could not be taken (it could not be
// opened, or it is not a regular file) with the lines of a file that staging
// fails to open: such a file is never packed. (A collecting scan notes it.)
void RefuseUnopened(const Scan& scan, plat::FolderSearch* search, FileNode* node) {
    if (scan.Sink.Collects()) {
        scan.Sink.Problem(ProblemKind::SpecialFile, kStatusNullPointer, node->FoundPath,
                          "This file cannot be opened, or is not an ordinary file:");
        return;
    }
    plat::FolderSearchClose(search);
    ConsolePrint(1, OLVEX_HERE, "Adding '%s' length: -1", plat::ShownName(node->Path).Text());
    scan.Sink.FailNullPointer("ERROR - Failed to open file.", OLVEX_HERE);
}

// Ends the build at a read or seek error met while the header copy was made.
void RefuseUnread(const Scan& scan, plat::FolderSearch* search, FileNode* node) {
    if (scan.Sink.Collects()) {
        scan.Sink.Problem(ProblemKind::Unreadable, kStatusReadError, node->FoundPath,
                          "This file cannot be read:");
        return;
    }
    plat::FolderSearchClose(search);
    ConsolePrint(1, OLVEX_HERE, "Error reading %s.", plat::ShownName(node->Path).Text());
    scan.Sink.Fail(kStatusReadError);
}

// Windows paths hold at most this many characters; a folder search past it
// finds nothing there.
constexpr size_t kMaxSearchPatternChars = 259;

// listed: the pattern is that of a folder which its parent's search has just
// listed, so that a search that finds no folder there has lost it.
int ScanPattern(const Scan& scan, const char* searchPattern, bool listed) {
    ScanSink& sink = scan.Sink;
    const std::string pattern = NormalizeSearchPattern(searchPattern);
    const size_t lastSlash = pattern.rfind('\\');
    // The folder part, up to and including the last backslash; empty when the
    // pattern names an entry of the current folder.
    const std::string folder =
        lastSlash == std::string::npos ? std::string() : pattern.substr(0, lastSlash + 1);

    plat::FolderEntry entry;
    plat::SearchFailure failure;
    plat::FolderSearch* search = plat::FolderSearchFirst(pattern.c_str(), &entry, &failure);
    if (search == nullptr) {
        CheckSearchFailure(scan, failure);
        // A folder that was just listed and cannot be searched (on Windows
        // one whose whole path passes the system's limit) would leave its
        // files out unseen: the build ends instead.
        if (listed && failure.Outcome == plat::SearchOutcome::NotThere) {
            if (sink.Collects()) {
                sink.Problem(ProblemKind::Unreadable, kStatusReadError, folder.c_str(),
                             "This folder cannot be searched (is its whole path too long?):");
                return 0;
            }
            ConsolePrint(1, OLVEX_HERE, "Error reading %s.", folder.c_str());
            sink.Fail(kStatusReadError);
        }
        return 0;
    }
    int appended = 0;
    // The name in the code page in which the package stores it.
    char packed[260];
    do {
        // A long scan stops here within one entry when the build is interrupted.
        sink.CheckInterrupt();
        if ((entry.Attributes & plat::kAttrDirectory) != 0) {
            if (std::strcmp(entry.Name, ".") == 0 || std::strcmp(entry.Name, "..") == 0) {
                continue;
            }
            if (lastSlash == std::string::npos) {
                DiagReport(4, OLVEX_HERE, "ERROR: No backslash found in path. (last_slash)");
                continue;
            }
            // The folder's name goes into the packed name of every file below
            // it, so it must be a name that the package can hold.
            if (!CheckName(scan, search, entry,
                           scan.Names.Encode(entry.Name, packed, sizeof packed))) {
                continue; // a collecting scan does not enter it
            }
            // Depth first: the sub-folder's files join the catalog here. A
            // folder whose search passes the length of a Windows path holds
            // no file whose name the package could hold, and Windows could
            // not search it: the build ends as for a name too long.
            const std::string below = folder + entry.Name + "\\*.*";
            if (below.size() > kMaxSearchPatternChars) {
                if (sink.Collects()) {
                    NoteEntry(sink, search, entry, ProblemKind::PathTooLong, kFatalStatus,
                              "This folder's path is longer than Windows allows:");
                    continue;
                }
                plat::FolderSearchClose(search);
                DiagFatal(OLVEX_HERE, "%s name too long (%d chars max)",
                          plat::ShownName(below.c_str()).Text(), kMaxNameChars);
            }
            ScanPattern(scan, below.c_str(), true);
            continue;
        }

        // The folder part holds at most what a search takes, so both parts
        // fit; a path that did not would be far beyond a packed name's length.
        char joined[2 * sizeof entry.Name];
        const size_t entryLength = std::strlen(entry.Name);
        if (folder.size() + entryLength < sizeof joined) {
            std::memcpy(joined, folder.data(), folder.size());
            std::memcpy(joined + folder.size(), entry.Name, entryLength + 1);
        } else {
            if (sink.Collects()) {
                NoteEntry(sink, search, entry, ProblemKind::NameTooLong, kFatalStatus,
                          "This name is too long:");
                continue;
            }
            DiagFatal(OLVEX_HERE, "%s name too long (%d chars max)", entry.Name, kMaxNameChars);
        }
        const bool fits = scan.Names.Encode(joined, packed, sizeof packed);
        char name[sizeof packed];
        size_t nameLength = 0;
        for (; packed[nameLength] != '\0'; ++nameLength) {
            name[nameLength] = plat::UpperAscii(packed[nameLength]);
        }
        name[nameLength] = '\0';
        if (nameLength >= static_cast<size_t>(kMaxNameChars)) {
            if (sink.Collects()) {
                NoteEntry(sink, search, entry, ProblemKind::NameTooLong, kFatalStatus,
                          "This path is 80 characters or more in the package:");
                continue;
            }
            DiagFatal(OLVEX_HERE, "%s name too long (%d chars max)", plat::ShownName(name).Text(),
                      kMaxNameChars);
        }
        if (!MatchesAnyExtension(name, PackedExtensions)) {
            const bool ignored = MatchesAnyExtension(name, IgnoredExtensions);
            if (sink.Collects()) {
                char found[260];
                FoundPathOf(search, entry, found, sizeof found);
                sink.PassedOver(found, ignored);
            } else if (!ignored) {
                ConsolePrint(1, OLVEX_HERE, "Note: Unrecognized resource file extension %s %d",
                             entry.Name, static_cast<int>(entry.Attributes));
            }
            continue;
        }
        if (!CheckName(scan, search, entry, fits)) {
            continue;
        }

        // Every open from here on is of the entry found.
        char foundPath[260];
        if (!plat::FolderSearchFoundPath(search, entry, foundPath, sizeof foundPath)) {
            foundPath[0] = '\0'; // opens nothing
        }
        FileNode* node = sink.Records().NewPacked<FileNode>();
        if (node == nullptr || !node->SetPaths(sink.Records(), name, name, foundPath)) {
            plat::FolderSearchClose(search);
            sink.FailNullPointer("ERROR - new file node.", OLVEX_HERE);
        }
        // An entry that is not a regular file (a named pipe, a device) ends
        // the build below, before any open for a header copy.
        bool special = entry.Special;
        // One open serves the header copy, with the length that the search
        // saw, or that the open file tells where the search cannot.
        int64_t length = entry.Size;
        // A found path too long to hold opens nothing, here as later.
        int source = -1;
        if (!special && node->FoundPath[0] != '\0') {
            source = length >= 0 ? plat::FolderSearchOpenFound(search, entry)
                                 : plat::OpenFoundRegular(node->FoundPath, &length, &special);
        }
        node->SourceLen = source >= 0 ? length : -1;
        // A length beyond the format's reach is refused later by its SourceLen.
        node->Len =
            node->SourceLen < 0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(node->SourceLen));
        node->HashId = NameHash(node->Name);
        if (special) {
            RefuseUnopened(scan, search, node);
            continue; // a collecting scan leaves it out
        }
        bool readFailed = false;
        const bool sprite = MatchExtension(node->Path, ".QDR") != nullptr;
        const bool sound = !sprite && MatchExtension(node->Path, ".WAV") != nullptr;
        if (source < 0 && (sprite || sound) && sink.Collects()) {
            // The build would end where the copy's open fails.
            sink.Problem(ProblemKind::HeaderCopyUnopened, kFatalStatus,
                         node->FoundPath[0] != '\0' ? node->FoundPath : entry.Name,
                         "This file cannot be opened for its header copy:");
            continue;
        }
        try {
            if (sprite && source >= 0) {
                IffFile file;
                file.AdoptFound(node->FoundPath, source, length);
                // A collecting scan notes a sprite packed without a copy
                // where the build tells of it on the console.
                SpriteCopyExtent outcome = SpriteCopyExtent::Found;
                node->Header =
                    SpriteCopyFrom(file, node->Path, &node->HeaderLen, &node->HeaderZeros,
                                   &readFailed, sink.Collects() ? &outcome : nullptr);
                if (outcome != SpriteCopyExtent::Found && !readFailed) {
                    sink.WithoutCopy(node->FoundPath, outcome == SpriteCopyExtent::NoHeader);
                }
            } else if (sound && source >= 0) {
                RiffFile file;
                file.AdoptFound(node->FoundPath, source, length);
                node->Header = SoundCopyFrom(file, node->Path, &node->HeaderLen, &readFailed);
            } else if (sprite) {
                // The file that could not be opened for its length ends the
                // process where its copy's open fails.
                node->Header = FoundSpriteHeader(node->FoundPath, node->Path, &node->HeaderLen,
                                                 &node->HeaderZeros, &readFailed);
            } else if (sound) {
                node->Header =
                    FoundSoundHeader(node->FoundPath, node->Path, &node->HeaderLen, &readFailed);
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
            plat::FolderSearchClose(search);
            sink.FailNullPointer("ERROR - header copy.", OLVEX_HERE);
        }
        if (node->Header != nullptr) {
            // The copy joins the other records; a small one is copied there.
            node->Header = sink.Records().Keep(
                node->Header, static_cast<size_t>(node->HeaderLen - node->HeaderZeros));
            if (node->Header == nullptr) {
                plat::FolderSearchClose(search);
                sink.FailNullPointer("ERROR - header copy.", OLVEX_HERE);
            }
        }
        if (readFailed) {
            RefuseUnread(scan, search, node);
            continue;
        }
        // A sound or sprite that cannot be opened has ended the process in
        // its header copy already; any other file whose length could not be
        // taken, or one that opened for its copy only, ends the build here.
        if (node->SourceLen < 0) {
            RefuseUnopened(scan, search, node);
            continue;
        }
        sink.Append(node);
        appended = 1;
    } while (plat::FolderSearchNext(search, &entry));
    const bool cutShort = plat::FolderSearchFailed(search);
    plat::FolderSearchClose(search);
    if (cutShort) {
        if (sink.Collects()) {
            sink.Problem(ProblemKind::Unreadable, kStatusReadError, folder.c_str(),
                         "This folder cannot be read whole:");
            return appended;
        }
        ConsolePrint(1, OLVEX_HERE, "Error reading %s.", folder.c_str());
        sink.Fail(kStatusReadError);
    }
    return appended;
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
    if (!names.Usable() && sink.Collects()) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "OLVEX_CODEPAGE=%s names no code page that can be used:", names.Label());
        sink.Problem(ProblemKind::CodePage, kStatusNameRefused, "", line);
        return 0;
    }
    if (names.State() == plat::ConverterState::NotAscii) {
        // The folder names and extensions that the scan looks for would not
        // match, and names would be stored in bytes the game cannot read.
        ConsolePrint(1, OLVEX_HERE,
                     "OLVEX_CODEPAGE=%s names a code page that changes the ASCII letters, digits "
                     "or punctuation of names.",
                     names.Label());
        ConsolePrint(1, OLVEX_HERE,
                     "Give the number of a Windows code page, such as 1252, or leave it unset.");
        sink.Fail(kStatusNameRefused);
    }
    if (!names.Usable()) {
        ConsolePrint(1, OLVEX_HERE, "OLVEX_CODEPAGE=%s names no code page known here.",
                     names.Label());
        ConsolePrint(1, OLVEX_HERE,
                     "Give the number of a Windows code page, such as 1252, or leave it unset.");
        sink.Fail(kStatusNameRefused);
    }
    // The scan's paths and names are texts that allocate; without memory
    // for one the build ends as it does for any other allocation.
    try {
        return ScanPattern(Scan{sink, names}, searchPattern, false);
    } catch (const std::bad_alloc&) {
        sink.FailNullPointer("ERROR - file scan.", OLVEX_HERE);
    }
}
