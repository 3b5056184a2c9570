// The output folder on Windows: paths below the folder, through folders that
// the run holds open. Each folder on the way is opened itself, not what a
// reparse point in its place leads to, and the open handle is checked to be a
// plain folder; the handle shares reading and writing but not deletion, so
// that while the run holds it the folder cannot be renamed, removed or
// replaced by a link, and every path through it stays inside the output
// folder. Each folder is listed once; Windows matches names ignoring letter
// case itself.
#include "platform/OutputFolder.h"

#include "platform/FaultSwitch.h"
#include "platform/FolderListing.h"
#include "platform/NameMatch.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>

namespace plat {

namespace {

constexpr const char* kNoMemory = "memory ran out";
constexpr const char* kOursAlready = "another file of this extraction has that name";

using Kind = FolderListing::Kind;

struct Folder {
    Folder* Parent = nullptr;
    std::string Path;  // the whole path, '\' between components
    std::string Shown; // the path below the output folder, '\' between components
    HANDLE Held = INVALID_HANDLE_VALUE;
    bool Listed = false;
    FolderListing Entries;
    std::unordered_map<std::string, std::unique_ptr<Folder>> Children; // by actual name

    ~Folder() {
        if (Held != INVALID_HANDLE_VALUE) {
            sys::CloseFile(Held);
        }
    }
};

std::string SystemMessage(DWORD error) {
    char text[40];
    std::snprintf(text, sizeof text, "system error %lu", static_cast<unsigned long>(error));
    return text;
}

// Sets *why to the text and the error's description (none for 0), or to
// kNoMemory when there is no memory for that.
void Tell(std::string* why, const char* text, DWORD error) {
    try {
        *why = text;
        if (error != 0) {
            *why += SystemMessage(error);
        }
    } catch (const std::bad_alloc&) {
        *why = kNoMemory;
    }
}

std::string Below(const Folder& folder, const std::string& name) {
    return folder.Shown.empty() ? name : folder.Shown + "\\" + name;
}

std::string Named(const Folder& folder) {
    return folder.Shown.empty() ? std::string("the output folder") : folder.Shown;
}

Kind KindOf(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Kind::Link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Folder : Kind::File;
}

// Opens a folder itself (a reparse point in its place is opened, not
// followed) and checks what the handle is. Shown names it in *why.
OutputFolder::Result HoldFolder(const std::string& path, const std::string& shown, HANDLE* held,
                                std::string* why) {
    *held =
        sys::OpenHandle(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (*held == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        *why = shown + " cannot be opened: " + SystemMessage(error);
        return OutputFolder::Result::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info;
    OutputFolder::Result result = OutputFolder::Result::Ok;
    if (!sys::HandleInfo(*held, &info)) {
        const DWORD error = GetLastError();
        *why = shown + " cannot be opened: " + SystemMessage(error);
        result = OutputFolder::Result::Failed;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        *why = shown + " is a link";
        result = OutputFolder::Result::Link;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        *why = shown + " is not a folder";
        result = OutputFolder::Result::NotFolder;
    }
    if (result != OutputFolder::Result::Ok) {
        sys::CloseFile(*held);
        *held = INVALID_HANDLE_VALUE;
    }
    return result;
}

} // namespace

struct OutputFolder::State {
    std::unique_ptr<Folder> Root;
    Folder* Current = nullptr; // the folder of the file being written
    HANDLE File = INVALID_HANDLE_VALUE;
    std::string Temporary; // the whole path
    std::string Final;     // the whole path
    std::string FinalName;
    bool Replace = false;
    bool Known = false; // the listing held the name when the file was started
    uint32_t Serial = 0;

    // Lists a folder once.
    OutputFolder::Result List(Folder* f, std::string* why) {
        if (f->Listed) {
            return OutputFolder::Result::Ok;
        }
        FolderListing entries;
        WIN32_FIND_DATAA data;
        const std::string pattern = f->Path + "\\*";
        HANDLE search = sys::FindFirstA(pattern.c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND) {
                *why = Named(*f) + " cannot be listed: " + SystemMessage(error);
                return OutputFolder::Result::Failed;
            }
        } else {
            DWORD error = 0;
            try {
                do {
                    if (std::strcmp(data.cFileName, ".") != 0 &&
                        std::strcmp(data.cFileName, "..") != 0) {
                        entries.Add(data.cFileName, KindOf(data.dwFileAttributes), false);
                    }
                } while (sys::FindNextA(search, &data));
                error = GetLastError();
            } catch (const std::bad_alloc&) {
                FindClose(search);
                throw;
            }
            FindClose(search);
            if (error != ERROR_NO_MORE_FILES) {
                *why = Named(*f) + " cannot be listed: " + SystemMessage(error);
                return OutputFolder::Result::Failed;
            }
        }
        f->Entries = std::move(entries);
        f->Listed = true;
        return OutputFolder::Result::Ok;
    }

    // The folder below f that a name means, created when it is missing.
    OutputFolder::Result Child(Folder* f, const std::string& part, Folder** out, std::string* why) {
        OutputFolder::Result result = List(f, why);
        if (result != OutputFolder::Result::Ok) {
            return result;
        }
        FolderListing::Entry* entry = f->Entries.Find(part);
        const std::string name = entry != nullptr ? entry->Name : part;
        const std::string shown = Below(*f, name);
        if (entry != nullptr) {
            if (entry->What == Kind::Link) {
                *why = shown + " is a link";
                return OutputFolder::Result::Link;
            }
            if (entry->What != Kind::Folder) {
                *why = shown + " is not a folder";
                return OutputFolder::Result::NotFolder;
            }
            auto known = f->Children.find(name);
            if (known != f->Children.end()) {
                *out = known->second.get();
                return OutputFolder::Result::Ok;
            }
        }
        auto child = std::make_unique<Folder>();
        child->Parent = f;
        child->Path = f->Path + "\\" + name;
        child->Shown = shown;
        bool created = false;
        if (entry == nullptr) {
            if (sys::CreateFolder(child->Path.c_str())) {
                created = true;
            } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
                const DWORD error = GetLastError();
                *why = shown + " cannot be created: " + SystemMessage(error);
                return OutputFolder::Result::Failed;
            }
        }
        result = HoldFolder(child->Path, shown, &child->Held, why);
        if (result != OutputFolder::Result::Ok) {
            return result;
        }
        // A folder just created is empty: there is nothing to list.
        child->Listed = created;
        f->Entries.Add(name, Kind::Folder, created);
        // A folder that an earlier attempt (cut short by memory running out)
        // left known is taken as it is.
        *out = f->Children.try_emplace(name, std::move(child)).first->second.get();
        return OutputFolder::Result::Ok;
    }
};

OutputFolder::OutputFolder() = default;

OutputFolder::~OutputFolder() {
    if (Host != nullptr) {
        Abort();
    }
}

bool OutputFolder::Open(const std::string& path, std::string* why) {
    Host.reset(new (std::nothrow) State);
    if (Host == nullptr) {
        *why = kNoMemory;
        return false;
    }
    try {
        // Each missing folder of the path, from the top; a drive ("C:") or
        // the root is never created.
        for (size_t at = 1; at <= path.size(); ++at) {
            if (at == path.size() || IsSeparator(path[at])) {
                std::string prefix = path.substr(0, at);
                if (prefix.back() == ':' || IsSeparator(prefix.back())) {
                    continue;
                }
                if (!sys::CreateFolder(prefix.c_str()) && GetLastError() != ERROR_ALREADY_EXISTS) {
                    DWORD attributes = sys::Attributes(prefix.c_str());
                    if (attributes == INVALID_FILE_ATTRIBUTES) {
                        const DWORD error = GetLastError();
                        *why = prefix + " cannot be created: " + SystemMessage(error);
                        return false;
                    }
                }
            }
        }
        Host->Root = std::make_unique<Folder>();
        std::string root = path;
        while (root.size() > 1 && IsSeparator(root.back()) && root[root.size() - 2] != ':') {
            root.pop_back();
        }
        Host->Root->Path = root;
        // The output folder itself may be reached through a link that the
        // user gave; it is held all the same, so that it stays the folder.
        Host->Root->Held =
            sys::OpenHandle(root.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
        BY_HANDLE_FILE_INFORMATION info;
        if (Host->Root->Held == INVALID_HANDLE_VALUE || !sys::HandleInfo(Host->Root->Held, &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            *why = path + " cannot be opened as a folder";
            return false;
        }
        while (!Host->Root->Path.empty() && IsSeparator(Host->Root->Path.back())) {
            Host->Root->Path.pop_back();
        }
    } catch (const std::bad_alloc&) {
        *why = kNoMemory;
        return false;
    }
    return true;
}

OutputFolder::Result OutputFolder::Begin(const std::vector<std::string>& parts, bool replace,
                                         std::string* why) {
    Abort();
    if (Host == nullptr || Host->Root == nullptr || parts.empty()) {
        *why = "no output folder";
        return Result::Failed;
    }
    try {
        return Start(parts, replace, why);
    } catch (const std::bad_alloc&) {
        Abort();
        *why = kNoMemory;
        return Result::Failed;
    }
}

OutputFolder::Result OutputFolder::Start(const std::vector<std::string>& parts, bool replace,
                                         std::string* why) {
    Folder* folder = Host->Root.get();
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
        Result result = Host->Child(folder, parts[k], &folder, why);
        if (result != Result::Ok) {
            return result;
        }
    }
    Result result = Host->List(folder, why);
    if (result != Result::Ok) {
        return result;
    }
    const FolderListing::Entry* entry = folder->Entries.Find(parts.back());
    Host->FinalName = entry != nullptr ? entry->Name : parts.back();
    Host->Final = folder->Path + "\\" + Host->FinalName;
    Host->Known = entry != nullptr;
    Host->Replace = replace;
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
            *why = "a file of that name exists (--force replaces it)";
            return Result::Exists;
        }
    }
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "\\.olvex_qdx.%lu.%u.part",
                      static_cast<unsigned long>(GetCurrentProcessId()),
                      static_cast<unsigned>(Host->Serial++));
        Host->Temporary = folder->Path + name;
        Host->File = sys::OpenHandle(Host->Temporary.c_str(), GENERIC_WRITE, 0, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL);
        if (Host->File != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (Host->File == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        Host->Temporary.clear();
        Tell(why, "a temporary file cannot be created: ", error);
        return Result::Failed;
    }
    Host->Current = folder;
    return Result::Ok;
}

bool OutputFolder::Write(const uint8_t* data, uint32_t count, std::string* why) {
    uint32_t done = 0;
    while (done < count) {
        DWORD written = 0;
        if (!sys::WriteHandle(Host->File, data + done, count - done, &written) || written == 0) {
            Tell(why, "writing failed: ", GetLastError());
            return false;
        }
        done += written;
    }
    return true;
}

OutputFolder::Result OutputFolder::Commit(std::string* why) {
    HANDLE file = Host->File;
    Host->File = INVALID_HANDLE_VALUE;
    if (!sys::CloseFile(file)) {
        const DWORD error = GetLastError();
        Abort();
        Tell(why, "writing failed: ", error);
        return Result::Failed;
    }
    const char* from = Host->Temporary.c_str();
    const char* to = Host->Final.c_str();
    // Over a file only when the listing knew it: one made since, or one
    // that Windows takes as the same name beyond ASCII letter case, may be a
    // file of this run.
    BOOL moved = sys::Move(from, to, Host->Replace && Host->Known ? MOVEFILE_REPLACE_EXISTING : 0);
    DWORD error = moved ? 0 : GetLastError();
    const bool exists = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
    if (!moved && exists && Host->Replace && !Host->Known) {
        // The name that the file there really has tells whether this run
        // wrote it.
        WIN32_FIND_DATAA data;
        HANDLE search = sys::FindFirstA(to, &data);
        if (search == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            Abort();
            Tell(why, "the file cannot be given its name: ", error);
            return Result::Failed;
        }
        FindClose(search);
        const FolderListing::Entry* there = Host->Current->Entries.Find(data.cFileName);
        if (there != nullptr && there->Ours && there->Name == data.cFileName) {
            Abort();
            Tell(why, kOursAlready, 0);
            return Result::Exists;
        }
        moved = sys::Move(from, to, MOVEFILE_REPLACE_EXISTING);
        error = moved ? 0 : GetLastError();
    }
    if (!moved) {
        Abort();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            Tell(why, "a file of that name exists (--force replaces it)", 0);
            return Result::Exists;
        }
        Tell(why, "the file cannot be given its name: ", error);
        return Result::Failed;
    }
    Host->Temporary.clear();
    try {
        Host->Current->Entries.Add(Host->FinalName, Kind::File, true);
    } catch (const std::bad_alloc&) {
        // The file is complete under its name; only the run's record of it
        // is missing, and the move without replacing still guards it.
    }
    Host->Current = nullptr;
    return Result::Ok;
}

void OutputFolder::Abort() {
    if (Host == nullptr) {
        return;
    }
    if (Host->File != INVALID_HANDLE_VALUE) {
        sys::CloseFile(Host->File);
        Host->File = INVALID_HANDLE_VALUE;
    }
    if (!Host->Temporary.empty()) {
        sys::Delete(Host->Temporary.c_str());
        Host->Temporary.clear();
    }
    Host->Current = nullptr;
}

} // namespace plat
