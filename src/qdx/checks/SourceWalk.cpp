/*
 * Builds the list of a campaign's source files by folder searches. WalkCampaignSources runs Walk
 * on the settings pattern and then on each content root, and Walk calls itself for the folders it
 * meets. All calls append to one SourceList and share one encoder and one completeness flag. KeyOf
 * makes the keys in pieces during the walk, and the comparisons later read those pieces in place
 * through ComparePieces.
 */
#include "qdx/checks/SourceWalk.h"

#include "catalog/ContentRules.h"
#include "platform/CodePage.h"
#include "platform/FolderSearch.h"
#include "qdx/reader/PackageName.h"

#include <cstring>
#include <string_view>

namespace qdx {

namespace {

// A piece of a path as a key: converted to the code page (when it can be),
// then as MatchKey makes it.
std::string KeyOf(const plat::PackageNameEncoder& names, const std::string& piece,
                  bool* encodable) {
    *encodable = true;
    // Without a usable encoder the piece's own bytes are keyed, and it counts as encodable.
    if (!names.Usable()) {
        return MatchKey(piece);
    }
    // Room for four bytes for each byte of the piece and for the closing zero: a piece of 10 bytes
    // gets 41.
    std::string bytes(4 * piece.size() + 1, '\0');
    *encodable = names.Encode(piece.c_str(), bytes.data(), bytes.size());
    // Cuts the unused zeros off, which would otherwise become part of the key. This also happens
    // when Encode returned false, so such a piece still gets a key.
    bytes.resize(std::strlen(bytes.c_str()));
    return MatchKey(bytes);
}

// The pieces a1 a2 against b1 b2, as a1 + a2 against b1 + b2.
int ComparePieces(std::string_view a1, std::string_view a2, std::string_view b1,
                  std::string_view b2) {
    // Compares in steps as long as the shorter of the two current pieces. For "ab" + "cd" against
    // "abc" + "d" the steps are "ab" with "ab", "c" with "c" and "d" with "d", and the result is
    // 0.
    std::string_view a = a1;
    std::string_view b = b1;
    bool aLast = false;
    bool bLast = false;
    for (;;) {
        // Starts the loop again after a switch, since the second piece may be empty too. Past both
        // tests, an empty view means that its side has ended.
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
        // The side that ends first comes first, so "ab" is before "abc".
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

// One search pattern below the game folder: its files of a packed type, and
// for a folder that the pattern matches, everything below it.
void Walk(const std::string& game, const std::string& pattern,
          const plat::PackageNameEncoder& names, SourceList* out, bool* complete) {
    const std::string normal = NormalizeSearchPattern(pattern.c_str());
    // Everything up to the last '\' is the folder part: Maps\Tide\*.qdm gives Maps\Tide\, and a
    // pattern without one gives an empty part.
    const size_t slash = normal.rfind('\\');
    const std::string folderPart =
        slash == std::string::npos ? std::string() : normal.substr(0, slash + 1);
    const std::string search = InGameFolder(game, normal);
    plat::FolderEntry entry;
    plat::SearchFailure failure;
    plat::FolderSearch* handle =
        plat::FolderSearchFirst(search.c_str(), &entry, &failure, plat::SearchDetail::Kinds);
    if (handle == nullptr) {
        // A pattern that finds nothing is no failure, as a campaign need not have every folder.
        if (failure.Outcome != plat::SearchOutcome::NotThere) {
            *complete = false;
        }
        return;
    }
    // The folder's entry in out->Folders, made with its first file.
    bool folderKept = false;
    // The first entry came with the search's start, so it is handled before the next one is asked
    // for.
    do {
        const std::string name(entry.Name);
        if ((entry.Attributes & plat::kAttrDirectory) != 0) {
            // Following "." or ".." would walk the same folders without end.
            if (name != "." && name != "..") {
                Walk(game, folderPart + name + "\\*.*", names, out, complete);
            }
        } else {
            if (MatchesAnyExtension(name.c_str(), PackedExtensions)) {
                bool encodable = true;
                std::string key = KeyOf(names, name, &encodable);
                if (!folderKept) {
                    char found[4096];
                    std::string folder;
                    // The found path ends with the file's name, so cutting that many bytes leaves
                    // the folder with its separator: 7 bytes go for one.qdm. Failing that, the
                    // folder is spelled as the pattern has it.
                    if (plat::FolderSearchFoundPath(handle, entry, found, sizeof found)) {
                        folder.assign(found, std::strlen(found) - name.size());
                    } else {
                        folder = InGameFolder(game, folderPart);
                    }
                    bool folderEncodable = true;
                    std::string folderKey = KeyOf(names, folderPart, &folderEncodable);
                    out->Folders.push_back(SourceFolder{std::move(folder), folderPart,
                                                        std::move(folderKey), folderEncodable});
                    folderKept = true;
                }
                out->Files.push_back(
                    SourceFile{name, std::move(key), static_cast<uint32_t>(out->Folders.size() - 1),
                               encodable && out->Folders.back().Encodable, entry.Special});
            }
        }
    } while (plat::FolderSearchNext(handle, &entry));
    // The loop ends the same way after the last entry and after an error, so the handle is asked
    // which it was before it is closed.
    if (plat::FolderSearchFailed(handle)) {
        *complete = false;
    }
    plat::FolderSearchClose(handle);
}

} // namespace

int SourceList::CompareKeys(const SourceFile& a, const SourceFile& b) const {
    // One folder index means one folder key, so the names decide alone.
    if (a.Folder == b.Folder) {
        return a.Key.compare(b.Key);
    }
    return ComparePieces(Folders[a.Folder].Key, a.Key, Folders[b.Folder].Key, b.Key);
}

int SourceList::CompareKey(const SourceFile& a, const std::string& key) const {
    // The whole key goes in as a first piece with an empty second one.
    return ComparePieces(Folders[a.Folder].Key, a.Key, key, std::string_view());
}

std::string InGameFolder(const std::string& game, const std::string& relative) {
    // With an empty game folder the path stays relative to the current one; a '\' in front would
    // make it start at the root.
    if (game.empty()) {
        return relative;
    }
    if (IsSeparator(game.back())) {
        return game + relative;
    }
    return game + "\\" + relative;
}

SourceList WalkCampaignSources(const std::string& game, const std::string& campaign,
                               bool* complete) {
    SourceList files;
    *complete = true;
    const plat::PackageNameEncoder names;
    // Walk only ever lowers the flag set above, so one unreadable folder marks the whole list,
    // whatever the later roots give.
    Walk(game, CampaignPattern(kSettingsPattern, campaign), names, &files, complete);
    for (const char* root : ContentRootPatterns) {
        Walk(game, CampaignPattern(root, campaign), names, &files, complete);
    }
    return files;
}

} // namespace qdx
