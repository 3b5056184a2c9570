// The output folder on Windows: paths below the folder, through folders that
// the run holds open. Each folder on the way is opened itself, not what a
// reparse point in its place leads to, and the open handle is checked to be a
// plain folder; the handle shares reading and writing but not deletion, so
// that while the run holds it the folder cannot be renamed, removed or
// replaced by a link, and every path through it stays inside the output
// folder. Each folder is listed once; Windows matches names ignoring letter
// case itself. Files on their way at once each have their own handle.
#include "platform/OutputFolder.h"

#include "platform/CodePage.h"
#include "platform/FaultSwitch.h"
#include "platform/NameMatch.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace plat {

namespace output {

const char* const kIsLink = " is a link";

std::string ErrorText(unsigned long error) {
    if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) {
        throw std::bad_alloc();
    }
    char text[40];
    std::snprintf(text, sizeof text, "system error %lu", error);
    return text;
}

namespace {

using Kind = FolderListing::Kind;

struct WinFolder : Folder {
    std::string Path; // the whole path, '\' between components
    HANDLE Handle = INVALID_HANDLE_VALUE;

    ~WinFolder() override {
        if (Handle != INVALID_HANDLE_VALUE) {
            sys::CloseFile(Handle);
        }
    }
};

WinFolder& Of(Folder* folder) {
    return static_cast<WinFolder&>(*folder);
}

Kind KindOf(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Kind::Link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Folder : Kind::File;
}

struct WinWriting : Writing {
    HANDLE File = INVALID_HANDLE_VALUE;
    std::string Temporary; // the whole path, while the file has it
    std::string Final;     // the whole path
};

WinWriting& Of(Writing& file) {
    return static_cast<WinWriting&>(file);
}

class WinTree final : public Tree {
  private:
    std::unique_ptr<Writing> NewWriting() override { return std::make_unique<WinWriting>(); }

    bool WriteFile(Writing& file, const uint8_t* data, uint32_t count, std::string* why) override {
        const HANDLE handle = Of(file).File;
        uint32_t done = 0;
        while (done < count) {
            DWORD written = 0;
            if (!sys::WriteHandle(handle, data + done, count - done, &written) || written == 0) {
                Tell(why, "writing failed: ", GetLastError());
                return false;
            }
            done += written;
        }
        return true;
    }

    Result NameFile(Writing& written, std::string* why) override {
        WinWriting& file = Of(written);
        HANDLE handle = file.File;
        file.File = INVALID_HANDLE_VALUE;
        if (!sys::CloseFile(handle)) {
            Tell(why, "writing failed: ", GetLastError());
            return Result::Failed;
        }
        const char* from = file.Temporary.c_str();
        const char* to = file.Final.c_str();
        // Over a file only when the listing knew it: one made since, or one
        // that Windows takes as the same name beyond ASCII letter case, may be a
        // file of this run.
        BOOL moved =
            sys::Move(from, to, file.Replace && file.Known ? MOVEFILE_REPLACE_EXISTING : 0);
        DWORD error = moved ? 0 : GetLastError();
        const bool exists = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
        if (!moved && exists && file.Replace && !file.Known) {
            // The name that the file there really has tells whether this run
            // wrote it.
            WIN32_FIND_DATAA data;
            HANDLE search = sys::FindFirstA(to, &data);
            if (search == INVALID_HANDLE_VALUE) {
                Tell(why, "the file cannot be given its name: ", GetLastError());
                return Result::Failed;
            }
            FindClose(search);
            if (IsOurs(file, data.cFileName)) {
                Tell(why, kOursAlready, 0);
                return Result::Exists;
            }
            moved = sys::Move(from, to, MOVEFILE_REPLACE_EXISTING);
            error = moved ? 0 : GetLastError();
        }
        if (!moved) {
            if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
                Tell(why, kExists, 0);
                return Result::Exists;
            }
            Tell(why, "the file cannot be given its name: ", error);
            return Result::Failed;
        }
        file.Temporary.clear();
        return Result::Ok;
    }

    // Whether the listing of the file's folder holds a file of this run of
    // exactly that name.
    bool IsOurs(WinWriting& file, const char* name) {
        LockHold hold(Lock);
        const FolderListing::Entry* there = file.Where->Entries.Find(name);
        return there != nullptr && there->Ours && there->Name == name;
    }

    bool OpenRoot(const std::string& path, std::string* why) override {
        // Each missing folder of the path, from the top, split by the one
        // rule of the code page; a drive ("C:"), the root and the empty
        // names between separators in a row are never created.
        const uint32_t page = HostCodePage();
        for (size_t from = 0;;) {
            const size_t separator = NextSeparator(path, from, page);
            const size_t end = separator == std::string::npos ? path.size() : separator;
            if (end > from && path[end - 1] != ':') {
                std::string prefix = path.substr(0, end);
                if (!sys::CreateFolder(prefix.c_str()) && GetLastError() != ERROR_ALREADY_EXISTS) {
                    DWORD attributes = sys::Attributes(prefix.c_str());
                    if (attributes == INVALID_FILE_ATTRIBUTES) {
                        const DWORD error = GetLastError();
                        *why = prefix + " cannot be created: " + ErrorText(error);
                        return false;
                    }
                }
            }
            if (separator == std::string::npos) {
                break;
            }
            from = separator + 1;
        }
        const auto endsInSeparator = [page](const std::string& text) {
            return !text.empty() && LastSeparator(text, page) == text.size() - 1;
        };
        auto owned = std::make_unique<WinFolder>();
        WinFolder& root = *owned;
        Root = std::move(owned);
        std::string held = path;
        while (held.size() > 1 && endsInSeparator(held) && held[held.size() - 2] != ':') {
            held.pop_back();
        }
        root.Path = held;
        // The output folder itself may be reached through a link that the user
        // gave; it is held all the same, so that it stays the folder.
        root.Handle =
            sys::OpenHandle(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
        BY_HANDLE_FILE_INFORMATION info;
        if (root.Handle == INVALID_HANDLE_VALUE || !sys::HandleInfo(root.Handle, &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            *why = path + " cannot be opened as a folder";
            return false;
        }
        while (endsInSeparator(root.Path)) {
            root.Path.pop_back();
        }
        return true;
    }

    // A folder of the run stays held while the run lasts.
    Result Reach(Folder*, std::string*) override { return Result::Ok; }

    Result ReadListing(Folder* folder, FolderListing* entries, std::string* why) override {
        WIN32_FIND_DATAA data;
        const std::string pattern = Of(folder).Path + "\\*";
        HANDLE search = sys::FindFirstA(pattern.c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND) {
                *why = Named(*folder) + " cannot be listed: " + ErrorText(error);
                return Result::Failed;
            }
            return Result::Ok;
        }
        DWORD error = 0;
        try {
            do {
                if (std::strcmp(data.cFileName, ".") != 0 &&
                    std::strcmp(data.cFileName, "..") != 0) {
                    entries->Add(data.cFileName, KindOf(data.dwFileAttributes), false);
                }
            } while (sys::FindNextA(search, &data));
            error = GetLastError();
        } catch (const std::bad_alloc&) {
            FindClose(search);
            throw;
        }
        FindClose(search);
        if (error != ERROR_NO_MORE_FILES) {
            *why = Named(*folder) + " cannot be listed: " + ErrorText(error);
            return Result::Failed;
        }
        return Result::Ok;
    }

    std::unique_ptr<Folder> NewFolder(const Folder& parent, const std::string& name) override {
        auto folder = std::make_unique<WinFolder>();
        folder->Path = static_cast<const WinFolder&>(parent).Path + "\\" + name;
        return folder;
    }

    Result CreateFolder(Folder* folder, bool* created, std::string* why) override {
        if (sys::CreateFolder(Of(folder).Path.c_str())) {
            *created = true;
        } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
            const DWORD error = GetLastError();
            *why = folder->Shown + " cannot be created: " + ErrorText(error);
            return Result::Failed;
        }
        return Result::Ok;
    }

    // Opens the folder itself (a reparse point in its place is opened, not
    // followed) and checks what the handle is.
    Result HoldFolder(Folder* folder, std::string* why) override {
        WinFolder& f = Of(folder);
        f.Handle = sys::OpenHandle(f.Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
        if (f.Handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            *why = f.Shown + " cannot be opened: " + ErrorText(error);
            return Result::Failed;
        }
        BY_HANDLE_FILE_INFORMATION info;
        Result result = Result::Ok;
        if (!sys::HandleInfo(f.Handle, &info)) {
            const DWORD error = GetLastError();
            *why = f.Shown + " cannot be opened: " + ErrorText(error);
            result = Result::Failed;
        } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            *why = f.Shown + kIsLink;
            result = Result::Link;
        } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            *why = f.Shown + " is not a folder";
            result = Result::NotFolder;
        }
        if (result != Result::Ok) {
            sys::CloseFile(f.Handle);
            f.Handle = INVALID_HANDLE_VALUE;
        }
        return result;
    }

    Result StartFile(Writing& written, std::string* why) override {
        WinWriting& file = Of(written);
        const std::string& folder = Of(file.Where).Path;
        file.Final = folder + "\\" + file.FinalName;
        for (int attempt = 0; attempt < 1000; ++attempt) {
            char name[64];
            std::snprintf(name, sizeof name, "\\.olvex_qdx.%lu.%u.part",
                          static_cast<unsigned long>(GetCurrentProcessId()),
                          static_cast<unsigned>(Serial++));
            file.Temporary = folder + name;
            file.File = sys::OpenHandle(file.Temporary.c_str(), GENERIC_WRITE, 0, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL);
            if (file.File != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
                break;
            }
        }
        if (file.File == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            file.Temporary.clear();
            Tell(why, "a temporary file cannot be created: ", error);
            return Result::Failed;
        }
        return Result::Ok;
    }

    void Discard(Writing& written) override {
        WinWriting& file = Of(written);
        if (file.File != INVALID_HANDLE_VALUE) {
            sys::CloseFile(file.File);
            file.File = INVALID_HANDLE_VALUE;
        }
        if (!file.Temporary.empty()) {
            sys::Delete(file.Temporary.c_str());
            file.Temporary.clear();
        }
    }

    std::atomic<uint32_t> Serial{0}; // for the temporary names, shared by the files on their way
};

} // namespace

Tree* NewTree() {
    return new (std::nothrow) WinTree;
}

} // namespace output

} // namespace plat
