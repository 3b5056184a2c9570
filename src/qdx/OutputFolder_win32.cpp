/*
 * Writes files below one output folder by way of temporary files, working with whole paths instead
 * of folder handles. Open makes the folder and stores its path; each file then goes through Begin,
 * Write and Commit, while Abort drops an unfinished one. Begin makes the folders on the way and
 * opens a temporary file in the destination folder, and Commit closes it and moves it to its final
 * name. The State behind Host carries the open handle and both paths between the calls.
 */
#include "qdx/OutputFolder.h"

#include "qdx/TextFormat.h"

#include <windows.h>

#include <new>

namespace qdx {

struct OutputFolder::State {
    std::string Root;
    HANDLE File = INVALID_HANDLE_VALUE;
    // Temporary and Final are paths that start with Root, not bare names; an empty Temporary means
    // there is nothing to delete.
    std::string Temporary;
    std::string Final;
    bool Replace = false;
    uint32_t Serial = 0;
};

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

std::string SystemMessage(DWORD error) {
    return Format("system error %lu", static_cast<unsigned long>(error));
}

} // namespace

OutputFolder::~OutputFolder() {
    if (Host != nullptr) {
        Abort();
        delete Host;
    }
}

bool OutputFolder::Open(const std::string& path, std::string* why) {
    Host = new (std::nothrow) State;
    if (Host == nullptr) {
        *why = "memory ran out";
        return false;
    }
    // Each missing folder of the path, from the top; a drive ("C:") or the
    // root is never created.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || IsSeparator(path[at])) {
            std::string prefix = path.substr(0, at);
            // For "C:\out\" the prefixes are "C:", "C:\out" and "C:\out\"; only the middle one is
            // created. Doubled separators are skipped in the same way.
            if (prefix.back() == ':' || IsSeparator(prefix.back())) {
                continue;
            }
            if (!CreateDirectoryA(prefix.c_str(), nullptr) &&
                GetLastError() != ERROR_ALREADY_EXISTS) {
                // Creation can fail with another error although the folder exists, for example
                // when access is denied, so only a prefix whose attributes cannot be read ends the
                // call.
                DWORD attributes = GetFileAttributesA(prefix.c_str());
                if (attributes == INVALID_FILE_ATTRIBUTES) {
                    *why = prefix + " cannot be created: " + SystemMessage(GetLastError());
                    return false;
                }
            }
        }
    }
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        *why = path + " cannot be opened as a folder";
        return false;
    }
    Host->Root = path;
    // Begin puts its own separator after Root: "C:\" is kept as "C:" and later gives "C:\name".
    while (!Host->Root.empty() && IsSeparator(Host->Root.back())) {
        Host->Root.pop_back();
    }
    return true;
}

OutputFolder::Result OutputFolder::Begin(const std::vector<std::string>& parts, bool replace,
                                         std::string* why) {
    // Drops a file that was begun but not committed. It also leaves Temporary empty, so the early
    // returns below have nothing to undo.
    Abort();
    if (Host == nullptr || parts.empty()) {
        *why = "no output folder";
        return Result::Failed;
    }
    std::string path = Host->Root;
    // The path below the output folder, kept apart for the messages.
    std::string shown;
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
        path += "\\" + parts[k];
        shown += (k > 0 ? "\\" : "") + parts[k];
        DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (!CreateDirectoryA(path.c_str(), nullptr) &&
                GetLastError() != ERROR_ALREADY_EXISTS) {
                *why = shown + " cannot be created: " + SystemMessage(GetLastError());
                return Result::Failed;
            }
            // Read again so that the tests below also judge an entry that was just created or that
            // appeared meanwhile.
            attributes = GetFileAttributesA(path.c_str());
        }
        // Tested before the folder attribute, because a link to a folder carries that attribute
        // too and would pass as an ordinary folder.
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            *why = shown + " is a link";
            return Result::Link;
        }
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            *why = shown + " is not a folder";
            return Result::NotFolder;
        }
    }
    Host->Final = path + "\\" + parts.back();
    Host->Replace = replace;
    DWORD attributes = GetFileAttributesA(Host->Final.c_str());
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
        Host->Temporary =
            path + Format("\\.olvex_qdx.%lu.%u.part",
                          static_cast<unsigned long>(GetCurrentProcessId()), Host->Serial++);
        // CREATE_NEW refuses an existing name, which leads to a try with the next Serial; another
        // error ends the loop. The share mode of 0 keeps others from opening the file while it is
        // written.
        Host->File = CreateFileA(Host->Temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (Host->File != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (Host->File == INVALID_HANDLE_VALUE) {
        *why = "a temporary file cannot be created: " + SystemMessage(GetLastError());
        // The file was not created here, so Abort must not delete whatever has that name.
        Host->Temporary.clear();
        return Result::Failed;
    }
    return Result::Ok;
}

bool OutputFolder::Write(const uint8_t* data, uint32_t count, std::string* why) {
    uint32_t done = 0;
    while (done < count) {
        DWORD written = 0;
        // A call that succeeds but writes nothing counts as a failure, since the loop would
        // otherwise not end.
        if (!WriteFile(Host->File, data + done, count - done, &written, nullptr) || written == 0) {
            *why = "writing failed: " + SystemMessage(GetLastError());
            return false;
        }
        done += written;
    }
    return true;
}

OutputFolder::Result OutputFolder::Commit(std::string* why) {
    HANDLE file = Host->File;
    // Forgotten before closing, so that Abort does not close the handle a second time.
    Host->File = INVALID_HANDLE_VALUE;
    if (!CloseHandle(file)) {
        *why = "writing failed: " + SystemMessage(GetLastError());
        Abort();
        return Result::Failed;
    }
    // Without the flag the move fails when the name exists, which also covers a file that appeared
    // after Begin looked.
    DWORD flags = Host->Replace ? MOVEFILE_REPLACE_EXISTING : 0;
    if (!MoveFileExA(Host->Temporary.c_str(), Host->Final.c_str(), flags)) {
        // Saved before Abort, whose calls may replace the last error.
        DWORD error = GetLastError();
        Abort();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            *why = "a file of that name exists (--force replaces it)";
            return Result::Exists;
        }
        *why = "the file cannot be given its name: " + SystemMessage(error);
        return Result::Failed;
    }
    Host->Temporary.clear();
    return Result::Ok;
}

void OutputFolder::Abort() {
    if (Host == nullptr) {
        return;
    }
    // The handle goes first: it was opened without sharing, so the file could not be deleted while
    // it is open.
    if (Host->File != INVALID_HANDLE_VALUE) {
        CloseHandle(Host->File);
        Host->File = INVALID_HANDLE_VALUE;
    }
    if (!Host->Temporary.empty()) {
        DeleteFileA(Host->Temporary.c_str());
        Host->Temporary.clear();
    }
}

} // namespace qdx
