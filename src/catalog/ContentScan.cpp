#include "catalog/ContentScan.h"

#include "builder/PackageBuilder.h"
#include "catalog/NameHash.h"
#include "frontend/ConsolePrint.h"
#include "frontend/DiagChannel.h"
#include "platform/NameMatch.h"
#include "platform/Platform.h"

#include <cstring>
#include <new>

const char* const PackedExtensions[] = {".QDR", ".WAV", ".INI", ".DAT", ".QDM", ".BIK", nullptr};
const char* const IgnoredExtensions[] = {".QDW", ".SCC", nullptr};

namespace {

// Relative names of this length or longer cannot be packed.
constexpr int kMaxNameChars = 80;

bool MatchesAny(const char* path, const char* const* table) {
    for (; *table != nullptr; ++table) {
        if (MatchExtension(path, *table) != nullptr) {
            return true;
        }
    }
    return false;
}

void CopyText(char* out, size_t size, const std::string& text) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

} // namespace

const char* MatchExtension(const char* path, const char* ext) {
    if (path == nullptr || ext == nullptr) {
        return nullptr;
    }
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr) {
        return nullptr;
    }
    const char* a = dot;
    const char* b = ext;
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (plat::UpperAscii(*a) != plat::UpperAscii(*b)) {
            return nullptr;
        }
    }
    return *a == '\0' && *b == '\0' ? dot : nullptr;
}

std::string NormalizeSearchPattern(const char* pattern) {
    std::string p(pattern);
    if (!p.empty() && p.back() == '\\') {
        p.pop_back();
    }
    bool namesExtension = p.size() > 4 && p[p.size() - 4] == '.';
    if (!namesExtension && p.find("*.*") == std::string::npos) {
        p += "\\*.*";
    }
    return p;
}

int PackageBuilder::GetPatchedFileInfo(const char* searchPattern) {
    if (searchPattern == nullptr) {
        DiagReport(4, OLVEX_HERE,
                   "ERROR: NULL search path passed to GetPatchedFileInfo() (_search_path)");
        return 0;
    }
    const std::string pattern = NormalizeSearchPattern(searchPattern);
    const size_t lastSlash = pattern.rfind('\\');
    // The folder part, up to and including the last backslash; empty when the
    // pattern names an entry of the current folder.
    const std::string folder =
        lastSlash == std::string::npos ? std::string() : pattern.substr(0, lastSlash + 1);

    plat::FolderEntry entry;
    plat::FolderSearch* search = plat::FolderSearchFirst(pattern.c_str(), &entry);
    if (search == nullptr) {
        return 0;
    }
    int appended = 0;
    do {
        if ((entry.Attributes & plat::kAttrDirectory) != 0) {
            if (std::strcmp(entry.Name, ".") == 0 || std::strcmp(entry.Name, "..") == 0) {
                continue;
            }
            if (lastSlash == std::string::npos) {
                DiagReport(4, OLVEX_HERE, "ERROR: No backslash found in path. (last_slash)");
                continue;
            }
            // Depth first: the sub-folder's files join the catalog here.
            GetPatchedFileInfo((folder + entry.Name + "\\*.*").c_str());
            continue;
        }

        const std::string found = folder + entry.Name;
        std::string name = found;
        for (char& c : name) {
            c = plat::UpperAscii(c);
        }
        if (name.size() >= static_cast<size_t>(kMaxNameChars)) {
            DiagFatal(OLVEX_HERE, "%s name too long (%d chars max)", name.c_str(), kMaxNameChars);
        }
        if (!MatchesAny(name.c_str(), PackedExtensions)) {
            if (!MatchesAny(name.c_str(), IgnoredExtensions)) {
                ConsolePrint(1, OLVEX_HERE, "Note: Unrecognized resource file extension %s %d",
                             entry.Name, static_cast<int>(entry.Attributes));
            }
            continue;
        }

        FileNode* node = new (std::nothrow) FileNode{};
        if (node == nullptr) {
            plat::FolderSearchClose(search);
            FailNullPointer("ERROR - new file node.", OLVEX_HERE);
        }
        CopyText(node->Path, sizeof node->Path, name);
        CopyText(node->Name, sizeof node->Name, name);
        CopyText(node->FoundPath, sizeof node->FoundPath, found);
        node->SourceLen = plat::FileLength(node->Path);
        // A length beyond the format's reach is refused later by its SourceLen.
        node->Len =
            node->SourceLen < 0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(node->SourceLen));
        node->HashId = NameHash(node->Name);
        node->Header = nullptr;
        node->HeaderLen = 0;
        if (MatchExtension(node->Path, ".QDR") != nullptr) {
            node->Header = GetSpriteHeader(node->Path, &node->HeaderLen);
        } else if (MatchExtension(node->Path, ".WAV") != nullptr) {
            node->Header = GetSoundHeader(node->Path, &node->HeaderLen);
        } else if (MatchExtension(node->Path, ".BIK") != nullptr) {
            node->Header = GetMovieHeader(node->Path, &node->HeaderLen);
        }
        AppendFileNode(node);
        appended = 1;
    } while (plat::FolderSearchNext(search, &entry));
    plat::FolderSearchClose(search);
    return appended;
}
