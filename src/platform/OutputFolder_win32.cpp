// The output folder on Windows: paths below the folder, each component's
// attributes checked for a reparse point before it is used. Windows matches
// names ignoring letter case itself.
#include "platform/OutputFolder.h"

#include "platform/FaultSwitch.h"
#include "platform/NameMatch.h"

#include <windows.h>

#include <cstdio>
#include <new>

namespace plat {

struct OutputFolder::State {
    std::string Root;
    HANDLE File = INVALID_HANDLE_VALUE;
    std::string Temporary;
    std::string Final;
    bool Replace = false;
    uint32_t Serial = 0;
};

namespace {

constexpr const char* kNoMemory = "memory ran out";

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

} // namespace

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
        DWORD attributes = sys::Attributes(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            *why = path + " cannot be opened as a folder";
            return false;
        }
        Host->Root = path;
        while (!Host->Root.empty() && IsSeparator(Host->Root.back())) {
            Host->Root.pop_back();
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
    if (Host == nullptr || parts.empty()) {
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
    std::string path = Host->Root;
    std::string shown;
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
        path += "\\" + parts[k];
        shown += (k > 0 ? "\\" : "") + parts[k];
        DWORD attributes = sys::Attributes(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (!sys::CreateFolder(path.c_str()) && GetLastError() != ERROR_ALREADY_EXISTS) {
                const DWORD error = GetLastError();
                *why = shown + " cannot be created: " + SystemMessage(error);
                return Result::Failed;
            }
            attributes = sys::Attributes(path.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                // There, but what it is cannot be told: a failure, not a
                // refusal of the name.
                const DWORD error = GetLastError();
                *why = shown + " cannot be opened: " + SystemMessage(error);
                return Result::Failed;
            }
        }
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            *why = shown + " is a link";
            return Result::Link;
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            *why = shown + " is not a folder";
            return Result::NotFolder;
        }
    }
    Host->Final = path + "\\" + parts.back();
    Host->Replace = replace;
    DWORD attributes = sys::Attributes(Host->Final.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            *why = "a folder of that name exists";
            return Result::NotFolder;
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
        Host->Temporary = path + name;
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
    DWORD flags = Host->Replace ? MOVEFILE_REPLACE_EXISTING : 0;
    if (!sys::Move(Host->Temporary.c_str(), Host->Final.c_str(), flags)) {
        const DWORD error = GetLastError();
        Abort();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            Tell(why, "a file of that name exists (--force replaces it)", 0);
            return Result::Exists;
        }
        Tell(why, "the file cannot be given its name: ", error);
        return Result::Failed;
    }
    Host->Temporary.clear();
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
}

} // namespace plat
