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

namespace {

std::string UpperKey(const std::string& name) {
    std::string key = name;
    for (char& c : key) {
        c = UpperAscii(c);
    }
    return key;
}

// Whether a file on its way in the folder holds the name.
bool OnTheWay(const Folder& folder, const std::string& name) {
    return !folder.OnTheWay.empty() && folder.OnTheWay.count(UpperKey(name)) != 0;
}

Result Busy(const Folder& folder, const std::string& name, std::string* why) {
    *why = Below(folder, name) + " is a file still being written";
    return Result::Busy;
}

} // namespace

Tree::Tree() {
    LockCreate(&Lock);
}

Tree::~Tree() {
    LockDestroy(&Lock);
}

bool Tree::Open(const std::string& path, std::string* why) {
    Opened = OpenRoot(path, why);
    return Opened;
}

void Tree::Release(Writing& file, bool named) {
    Folder* folder = file.Where;
    if (named) {
        try {
            folder->Entries.Add(file.FinalName, Kind::File, true);
        } catch (const std::bad_alloc&) {
            // The file is complete under its name; only the run's record of
            // it is missing, and the move without replacing still guards it.
        }
    }
    auto held = folder->OnTheWay.find(file.Key);
    if (held != folder->OnTheWay.end() && --held->second == 0) {
        folder->OnTheWay.erase(held);
    }
    --folder->Writers;
    file.Where = nullptr;
}

bool Tree::Write(Writing& file, const uint8_t* data, uint32_t count, std::string* why) {
    if (file.Where == nullptr) {
        *why = "the file has ended";
        return false;
    }
    if (!file.Created) {
        if (StartFile(file, why) != Result::Ok) {
            return false;
        }
        file.Created = true;
    }
    return WriteFile(file, data, count, why);
}

Result Tree::Commit(Writing& file, std::string* why) {
    if (file.Where == nullptr) {
        *why = "the file has ended";
        return Result::Failed;
    }
    Result result = Result::Ok;
    if (!file.Created) {
        result = StartFile(file, why);
        file.Created = result == Result::Ok;
    }
    if (result == Result::Ok) {
        result = NameFile(file, why);
    }
    Discard(file);
    LockHold hold(Lock);
    Release(file, result == Result::Ok);
    return result;
}

void Tree::Abort(Writing& file) {
    if (file.Where == nullptr) {
        return;
    }
    Discard(file);
    LockHold hold(Lock);
    Release(file, false);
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
    // A file on its way may still become what stands in the folder's place.
    if (OnTheWay(*folder, part)) {
        return Busy(*folder, part, why);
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

Result Tree::Start(const std::vector<std::string>& parts, bool replace,
                   std::unique_ptr<Writing>* file, std::string* why) {
    LockHold hold(Lock);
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
    if (OnTheWay(*folder, parts.back())) {
        return Busy(*folder, parts.back(), why);
    }
    const FolderListing::Entry* entry = folder->Entries.Find(parts.back());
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
    std::unique_ptr<Writing> begun = NewWriting();
    begun->Owner = this;
    begun->FinalName = entry != nullptr ? entry->Name : parts.back();
    begun->Key = UpperKey(begun->FinalName);
    begun->Known = entry != nullptr;
    begun->Replace = replace;
    ++folder->OnTheWay[begun->Key];
    ++folder->Writers;
    begun->Where = folder;
    *file = std::move(begun);
    return Result::Ok;
}

} // namespace output

OutputFolder::File::File() = default;

OutputFolder::File::~File() {
    if (State != nullptr) {
        State->Owner->Abort(*State);
    }
}

OutputFolder::File::File(File&& other) noexcept = default;

OutputFolder::File& OutputFolder::File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (State != nullptr) {
            State->Owner->Abort(*State);
        }
        State = std::move(other.State);
    }
    return *this;
}

OutputFolder::OutputFolder() = default;

OutputFolder::~OutputFolder() = default;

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
                                         File* file, std::string* why) {
    Abort(*file);
    if (Host == nullptr || !Host->Ready() || parts.empty()) {
        *why = "no output folder";
        return Result::Failed;
    }
    try {
        return Host->Start(parts, replace, &file->State, why);
    } catch (const std::bad_alloc&) {
        *why = output::kNoMemory;
        return Result::Failed;
    }
}

bool OutputFolder::Write(File& file, const uint8_t* data, uint32_t count, std::string* why) {
    if (file.State == nullptr) {
        *why = "the file has ended";
        return false;
    }
    return Host->Write(*file.State, data, count, why);
}

OutputFolder::Result OutputFolder::Commit(File& file, std::string* why) {
    if (file.State == nullptr) {
        *why = "the file has ended";
        return Result::Failed;
    }
    const Result result = Host->Commit(*file.State, why);
    file.State.reset();
    return result;
}

void OutputFolder::Abort(File& file) {
    if (file.State != nullptr) {
        Host->Abort(*file.State);
        file.State.reset();
    }
}

bool OutputFolder::OutOfMemory(const std::string& why) {
    return why == output::kNoMemory;
}

bool OutputFolder::ExistedBefore(const std::string& why) {
    return why == output::kExists;
}

} // namespace plat
