#include "qdx/common/PageFile.h"

#include "catalog/ContentRules.h"
#include "platform/Disk.h"
#include "platform/FaultSwitch.h"
#include "platform/Files.h"
#include "platform/FolderSearch.h"
#include "platform/NameMatch.h"
#include "qdx/common/ExitStatus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace qdx {

namespace {

// The path's components from the top, "." and ".." resolved as names go:
// a relative path is taken from the current folder.
std::vector<std::string> FullComponents(const std::string& path) {
    const bool absolute =
        !path.empty() && (plat::IsSeparator(path[0]) || (path.size() > 1 && path[1] == ':'));
    std::string full = path;
    char folder[4096];
    if (!absolute && plat::CurrentFolder(folder, sizeof folder)) {
        full = std::string(folder) + '/' + path;
    }
    std::vector<std::string> parts;
    std::string part;
    for (size_t k = 0; k <= full.size(); ++k) {
        if (k < full.size() && !plat::IsSeparator(full[k])) {
            part += full[k];
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    }
    return parts;
}

// Where the page goes: the folder part of its path (up to and including the
// last separator) and its name.
struct PagePlace {
    std::string Folder;
    std::string Name;
};
PagePlace PlaceOf(const std::string& path) {
    size_t name = path.size();
    while (name > 0 && !plat::IsSeparator(path[name - 1])) {
        --name;
    }
    return PagePlace{path.substr(0, name), path.substr(name)};
}

// Removes the temporary file when it goes, unless it has become the page;
// without allocating, so that it also works when memory has run out.
struct TemporaryPage {
    const std::string& Path;
    bool Created = false;
    bool Named = false;
    ~TemporaryPage() {
        if (Created && !Named) {
            plat::RemoveOwnFile(Path.c_str());
        }
    }
};

// An entry that a tool path names, as the folder search finds it (on Linux
// each folder and the name matched ignoring letter case, as the opens match
// them): its host path, and where its name starts in it. Empty when there is
// none.
struct FoundEntry {
    std::string Path;
    size_t NameAt = 0;
};
FoundEntry Find(const std::string& path) {
    plat::FolderEntry entry;
    plat::SearchFailure failure;
    const plat::OpenFolderSearch search(plat::FolderSearchFirst(path.c_str(), &entry, &failure));
    if (search == nullptr) {
        if (failure.Outcome == plat::SearchOutcome::NoMemory) {
            throw std::bad_alloc();
        }
        return FoundEntry{};
    }
    char found[4096];
    if (!plat::FolderSearchFoundPath(search.get(), entry, found, sizeof found)) {
        return FoundEntry{};
    }
    const std::string host = found;
    return FoundEntry{host, host.size() - std::strlen(entry.Name)};
}

// Gives the complete file the page's name, host paths both; a rename changes
// the folder as a write does. Where a rename does not replace a file
// (Windows), the page that is there goes first.
bool GiveName(const std::string& from, const std::string& to) {
    const auto move = [&] {
        return !plat::fault::Fails(plat::fault::Op::Write, to.c_str()) &&
               std::rename(from.c_str(), to.c_str()) == 0;
    };
    if (move()) {
        return true;
    }
    const bool taken = errno == EEXIST || errno == EACCES;
    return taken && plat::RemoveFile(to.c_str()) && move();
}

int CannotWrite(const std::string& path, const char* why, Console& io) {
    io.Error("the report " + path + " cannot be written" + why);
    return kStatusCannotWrite;
}

} // namespace

bool ExistingFileId(const std::string& path, plat::FileId* id) {
    errno = 0;
    if (plat::PathFileId(path.c_str(), id)) {
        return true;
    }
    plat::ThrowIfOutOfMemory();
    return false;
}

int WritePage(const std::string& path, const std::string& text, Console& io) {
    if (PackedForSomeCampaign(FullComponents(path))) {
        io.Error("the report " + path +
                 " would lie in a content folder of the game under a name that the packer "
                 "packs; give it a name ending in .html");
        return kStatusCannotWrite;
    }
    const PagePlace place = PlaceOf(path);
    if (place.Name.empty()) {
        return CannotWrite(path, "", io);
    }
    const std::string temporary = place.Folder + "." + place.Name + ".part";
    TemporaryPage page{temporary};
    FILE* file = plat::OpenStream(temporary.c_str(), "wb");
    if (file == nullptr) {
        plat::ThrowIfOutOfMemory();
        return CannotWrite(path, "", io);
    }
    page.Created = true;
    const bool written = plat::WriteStream(file, text.data(), text.size()) == text.size();
    if (plat::CloseStream(file) != 0 || !written) {
        return CannotWrite(path, "", io);
    }
    // A rename would replace what the page's own open refuses.
    errno = 0;
    if (!plat::MayCreateFile(path.c_str())) {
        plat::ThrowIfOutOfMemory();
        return CannotWrite(path, ": a folder, a link or a read-only file is in the way", io);
    }
    // The temporary file where its open put it; the page there under any
    // spelling of its name, else the page's name beside the temporary file.
    const FoundEntry from = Find(temporary);
    FoundEntry to = Find(path);
    if (to.Path.empty()) {
        to.Path = from.Path.substr(0, from.NameAt) + place.Name;
    }
    if (from.Path.empty() || !GiveName(from.Path, to.Path)) {
        plat::ThrowIfOutOfMemory();
        return CannotWrite(path, "", io);
    }
    page.Named = true;
    return kStatusOk;
}

} // namespace qdx
