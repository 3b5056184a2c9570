// The rules of the output folder, the same on both systems: which name a
// part of a path means in a folder (its exact spelling, else its first case
// variant), what may stand on the way (a folder, never a link or a file) and
// in the file's place (nothing, or a file that may be replaced and that this
// run did not write), and that memory running out fails the call alone.
#include "platform/OutputFolder.h"

#include "platform/NameMatch.h"

#include <new>
#include <utility>

namespace plat {

namespace output {

using Kind = FolderListing::Kind;

void Tell(std::string* why, const char* text, unsigned long error) {
    try {
        *why = text;
        if (error != 0) {
            *why += ErrorText(error);
        }
    } catch (const std::bad_alloc&) {
        *why = kNoMemory;
    }
}

std::string Below(const Folder& folder, const std::string& name) {
    return folder.Shown.empty() ? name : folder.Shown + kHostSeparator + name;
}

std::string Named(const Folder& folder) {
    return folder.Shown.empty() ? std::string("the output folder") : folder.Shown;
}

bool Tree::Open(const std::string& path, std::string* why) {
    Opened = OpenRoot(path, why);
    return Opened;
}

void Tree::Abort() {
    Discard();
    Current = nullptr;
}

void Tree::Record() {
    try {
        Current->Entries.Add(FinalName, Kind::File, true);
    } catch (const std::bad_alloc&) {
        // The file is complete under its name; only the run's record of it
        // is missing, and the move without replacing still guards it.
    }
}

Result Tree::Enter(Folder* folder, std::string* why) {
    Result result = Reach(folder, why);
    if (result != Result::Ok || folder->Listed) {
        return result;
    }
    FolderListing entries;
    result = ReadListing(folder, &entries, why);
    if (result != Result::Ok) {
        return result;
    }
    folder->Entries = std::move(entries);
    folder->Listed = true;
    return Result::Ok;
}

Result Tree::Child(Folder* folder, const std::string& part, Folder** out, std::string* why) {
    // A folder of the run spelled as the name is: nothing to look up. What
    // the system holds of it is what files are written through, whatever
    // became of the folders above it.
    auto spelled = folder->Children.find(part);
    if (spelled != folder->Children.end()) {
        *out = spelled->second.get();
        return Result::Ok;
    }
    Result result = Enter(folder, why);
    if (result != Result::Ok) {
        return result;
    }
    const FolderListing::Entry* entry = folder->Entries.Find(part);
    const std::string name = entry != nullptr ? entry->Name : part;
    if (entry != nullptr) {
        if (entry->What == Kind::Link) {
            *why = Below(*folder, name) + kIsLink;
            return Result::Link;
        }
        if (entry->What != Kind::Folder) {
            *why = Below(*folder, name) + " is not a folder";
            return Result::NotFolder;
        }
        auto known = folder->Children.find(name);
        if (known != folder->Children.end()) {
            *out = known->second.get();
            return Result::Ok;
        }
    }
    std::unique_ptr<Folder> child = NewFolder(*folder, name);
    child->Parent = folder;
    child->Name = name;
    child->Shown = Below(*folder, name);
    bool created = false;
    if (entry == nullptr) {
        result = CreateFolder(child.get(), &created, why);
        if (result != Result::Ok) {
            return result;
        }
    }
    result = HoldFolder(child.get(), why);
    if (result != Result::Ok) {
        return result;
    }
    // A folder just created is empty: there is nothing to list.
    child->Listed = created;
    folder->Entries.Add(name, Kind::Folder, created);
    // A folder that an earlier attempt (cut short by memory running out)
    // left known is taken as it is.
    *out = folder->Children.try_emplace(name, std::move(child)).first->second.get();
    return Result::Ok;
}

Result Tree::Start(const std::vector<std::string>& parts, bool replace, std::string* why) {
    Folder* folder = Root.get();
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
        Result result = Child(folder, parts[k], &folder, why);
        if (result != Result::Ok) {
            return result;
        }
    }
    Result result = Enter(folder, why);
    if (result != Result::Ok) {
        return result;
    }
    const FolderListing::Entry* entry = folder->Entries.Find(parts.back());
    FinalName = entry != nullptr ? entry->Name : parts.back();
    Known = entry != nullptr;
    Replace = replace;
    if (entry != nullptr) {
        if (entry->What == Kind::Folder) {
            *why = "a folder of that name exists";
            return Result::NotFolder;
        }
        if (entry->Ours) {
            *why = kOursAlready;
            return Result::Exists;
        }
        if (!replace) {
            *why = kExists;
            return Result::Exists;
        }
    }
    Current = folder;
    return StartFile(why);
}

} // namespace output

OutputFolder::OutputFolder() = default;

OutputFolder::~OutputFolder() {
    Abort();
}

bool OutputFolder::Open(const std::string& path, std::string* why) {
    Host.reset(output::NewTree());
    if (Host == nullptr) {
        *why = output::kNoMemory;
        return false;
    }
    try {
        return Host->Open(path, why);
    } catch (const std::bad_alloc&) {
        *why = output::kNoMemory;
        return false;
    }
}

OutputFolder::Result OutputFolder::Begin(const std::vector<std::string>& parts, bool replace,
                                         std::string* why) {
    Abort();
    if (Host == nullptr || !Host->Ready() || parts.empty()) {
        *why = "no output folder";
        return Result::Failed;
    }
    try {
        return Host->Start(parts, replace, why);
    } catch (const std::bad_alloc&) {
        Abort();
        *why = output::kNoMemory;
        return Result::Failed;
    }
}

bool OutputFolder::Write(const uint8_t* data, uint32_t count, std::string* why) {
    return Host->Write(data, count, why);
}

OutputFolder::Result OutputFolder::Commit(std::string* why) {
    return Host->Commit(why);
}

void OutputFolder::Abort() {
    if (Host != nullptr) {
        Host->Abort();
    }
}

bool OutputFolder::OutOfMemory(const std::string& why) {
    return why == output::kNoMemory;
}

} // namespace plat
