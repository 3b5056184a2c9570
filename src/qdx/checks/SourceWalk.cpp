#include "qdx/checks/SourceWalk.h"

#include "catalog/ContentRules.h"
#include "platform/CodePage.h"
#include "platform/Platform.h"
#include "qdx/reader/PackageName.h"

#include <cstring>

namespace qdx {

namespace {

// One search pattern below the game folder: its files of a packed type, and
// for a folder that the pattern matches, everything below it.
void Walk(const std::string& game, const std::string& pattern,
          const plat::PackageNameEncoder& names, SourceList* out, bool* complete) {
    const std::string normal = NormalizeSearchPattern(pattern.c_str());
    const size_t slash = normal.rfind('\\');
    const std::string folderPart =
        slash == std::string::npos ? std::string() : normal.substr(0, slash + 1);
    const std::string search = InGameFolder(game, normal);
    plat::FolderEntry entry;
    plat::SearchFailure failure;
    plat::FolderSearch* handle = plat::FolderSearchFirst(search.c_str(), &entry, &failure);
    if (handle == nullptr) {
        if (failure.Outcome != plat::SearchOutcome::NotThere) {
            *complete = false;
        }
        return;
    }
    // The folder's entry in out->Folders, made with its first file.
    bool folderKept = false;
    do {
        const std::string name(entry.Name);
        if ((entry.Attributes & plat::kAttrDirectory) != 0) {
            if (name != "." && name != "..") {
                Walk(game, folderPart + name + "\\*.*", names, out, complete);
            }
        } else {
            std::string relative = folderPart + name;
            if (MatchesAnyExtension(relative.c_str(), PackedExtensions)) {
                std::string packed = relative;
                bool encodable = true;
                if (names.Usable()) {
                    std::string bytes(4 * relative.size() + 1, '\0');
                    encodable = names.Encode(relative.c_str(), bytes.data(), bytes.size());
                    packed.assign(bytes.c_str());
                }
                std::string key = MatchKey(packed);
                if (!folderKept) {
                    char found[4096];
                    std::string folder;
                    if (plat::FolderSearchFoundPath(handle, entry, found, sizeof found)) {
                        folder.assign(found, std::strlen(found) - name.size());
                    } else {
                        folder = InGameFolder(game, folderPart);
                    }
                    out->Folders.push_back(SourceFolder{std::move(folder), folderPart});
                    folderKept = true;
                }
                out->Files.push_back(SourceFile{name, std::move(key),
                                                static_cast<uint32_t>(out->Folders.size() - 1),
                                                encodable, entry.Special});
            }
        }
    } while (plat::FolderSearchNext(handle, &entry));
    if (plat::FolderSearchFailed(handle)) {
        *complete = false;
    }
    plat::FolderSearchClose(handle);
}

} // namespace

std::string InGameFolder(const std::string& game, const std::string& relative) {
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
    Walk(game, CampaignPattern(kSettingsPattern, campaign), names, &files, complete);
    for (const char* root : ContentRootPatterns) {
        Walk(game, CampaignPattern(root, campaign), names, &files, complete);
    }
    return files;
}

} // namespace qdx
