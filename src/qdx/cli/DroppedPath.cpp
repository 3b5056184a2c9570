#include "qdx/cli/DroppedPath.h"

#include "platform/Disk.h"
#include "platform/Files.h"
#include "platform/FolderSearch.h"
#include "platform/NameMatch.h"
#include "qdx/check/PackCheck.h"
#include "qdx/cli/CommandTable.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/inspect/InfoCommand.h"
#include "qdx/verify/Verify.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string_view>
#include <vector>

namespace qdx {

namespace {

constexpr std::string_view kSettingsExtension = ".ini";
constexpr const char* kSettingsFolder = "Data\\CampaignData";

// The names of the campaigns whose settings files the folder's
// Data\CampaignData holds, in byte order; false, with *failure telling why,
// when the folder cannot be read.
bool CampaignsIn(const std::string& folder, std::vector<std::string>* names,
                 plat::SearchFailure* failure) {
    std::string pattern = folder;
    while (pattern.size() > 1 && (pattern.back() == '\\' || pattern.back() == '/')) {
        pattern.pop_back();
    }
    pattern += std::string("\\") + kSettingsFolder + "\\*.ini";
    plat::FolderEntry entry;
    const plat::OpenFolderSearch search(plat::FolderSearchFirst(pattern.c_str(), &entry, failure));
    if (search == nullptr) {
        return failure->Outcome == plat::SearchOutcome::NotThere;
    }
    do {
        const std::string_view name = entry.Name;
        // The system's search also yields longer extensions that start so.
        if ((entry.Attributes & plat::kAttrDirectory) != 0 || entry.Special ||
            name.size() <= kSettingsExtension.size() ||
            !plat::SameIgnoringCase(name.substr(name.size() - kSettingsExtension.size()),
                                    kSettingsExtension)) {
            continue;
        }
        names->emplace_back(name.substr(0, name.size() - kSettingsExtension.size()));
    } while (plat::FolderSearchNext(search.get(), &entry));
    if (plat::FolderSearchFailed(search.get())) {
        plat::ThrowIfOutOfMemory();
        failure->Outcome = plat::SearchOutcome::Unreadable;
        std::snprintf(failure->Path, sizeof failure->Path, "%s", pattern.c_str());
        return false;
    }
    std::sort(names->begin(), names->end());
    return true;
}

} // namespace

DroppedPath KindOfDroppedPath(const char* argument) {
    if (argument[0] == '-' || FindCommand(argument) != nullptr) {
        return DroppedPath::None;
    }
    if (plat::FolderExists(argument)) {
        return DroppedPath::GameFolder;
    }
    bool special = false;
    const int fd = plat::OpenRegularDescriptor(argument, &special);
    if (fd >= 0) {
        plat::CloseDescriptor(fd);
        return DroppedPath::Package;
    }
    // A file that is there but cannot be read is still the package dropped:
    // info tells why. A name that is no file (missing, or no name a file
    // could have, as "/?") is told as a command.
    return !special && errno == EACCES ? DroppedPath::Package : DroppedPath::None;
}

int RunDroppedPackage(const std::string& path, Console& io) {
    const int shown = RunInfo(path, false, io);
    if (shown >= kStatusUnreadable) {
        return shown; // verify would only tell the same again
    }
    std::fputc('\n', io.Out);
    return std::max(shown, RunVerify(path, VerifyOptions{}, io));
}

int RunDroppedGameFolder(const std::string& folder, Console& io) {
    std::vector<std::string> names;
    plat::SearchFailure failure{};
    if (!CampaignsIn(folder, &names, &failure)) {
        if (failure.Outcome == plat::SearchOutcome::NoMemory) {
            throw std::bad_alloc(); // told as memory, as everywhere
        }
        io.Error("the game folder " + folder + " cannot be read");
        return kStatusNoGameFolder;
    }
    if (names.empty()) {
        io.Error("the game folder " + folder + " holds no campaign: no settings file (.ini) in " +
                 kSettingsFolder);
        return kStatusProblems;
    }
    // check enters the game folder; each one starts from here again, where
    // the folder's path leads from.
    char started[4096];
    if (!plat::CurrentFolder(started, sizeof started)) {
        io.Error("the current folder cannot be read");
        return kStatusNoGameFolder;
    }
    int worst = kStatusOk;
    for (size_t k = 0; k < names.size(); ++k) {
        if (k > 0) {
            std::fputc('\n', io.Out);
            if (!plat::ChangeFolder(started)) {
                io.Error("the current folder cannot be read");
                return std::max(worst, static_cast<int>(kStatusNoGameFolder));
            }
        }
        std::fprintf(io.Out, "Campaign: %s\n", names[k].c_str());
        PackCheckOptions options;
        options.GameFolder = folder;
        options.Name = {names[k]};
        worst = std::max(worst, RunCheck(options, io));
    }
    return worst;
}

} // namespace qdx
