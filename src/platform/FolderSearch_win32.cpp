// The folder search on Windows: the system's own search. Names are read in
// UTF-16 and converted to the code page here, without the system's "best
// fit" replacements (which turn an 'ā' into an 'a', a name that may belong
// to another file), so that a name the code page cannot hold is known as
// such.
#include "platform/FolderSearch.h"

#include "platform/FaultSwitch.h"
#include "platform/NameMatch.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace plat {

struct FolderSearch {
    HANDLE Handle;
    char Folder[260]; // the pattern's folder part, with its final separator
    bool Failed;      // the listing stopped at an error, not at its end
};

namespace {

void CopyEntry(const WIN32_FIND_DATAW& data, FolderEntry* entry) {
    // A name of MAX_PATH UTF-16 units may take twice as many bytes; such a
    // name is cut, and refused later for its length.
    char name[2 * MAX_PATH + 2];
    BOOL usedDefault = FALSE;
    const bool utf8 = GetACP() == CP_UTF8; // takes no flags and no default
    int n =
        WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, data.cFileName, -1, name,
                            static_cast<int>(sizeof name), nullptr, utf8 ? nullptr : &usedDefault);
    if (n <= 0) {
        name[0] = '\0';
        usedDefault = TRUE;
    }
    lstrcpynA(entry->Name, name, sizeof entry->Name);
    entry->Attributes = data.dwFileAttributes;
    entry->InCodePage = usedDefault == FALSE;
    entry->Special = false; // a Windows folder holds files and folders only
    entry->Size = -1;
}

// The errors by which a search says that nothing is there: no match, no
// such folder, a path part that is a file, or a name that no folder can
// hold (so it names nothing). Any other error means the folder is there but
// cannot be read.
bool NothingThere(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_NO_MORE_FILES:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return true;
    default:
        return false;
    }
}

} // namespace

bool FolderSearchFailed(const FolderSearch* search) {
    return search != nullptr && search->Failed;
}

FolderSearch* FolderSearchFirst(const char* pattern, FolderEntry* entry, SearchFailure* failure,
                                SearchDetail) {
    // The Windows search reports every entry's attributes and length with the
    // listing, so there is nothing to leave out.
    return FolderSearchFirst(pattern, entry, failure);
}

FolderSearch* FolderSearchFirst(const char* pattern, FolderEntry* entry, SearchFailure* failure) {
    failure->Outcome = SearchOutcome::NotThere;
    failure->Path[0] = '\0';
    if (pattern == nullptr) {
        return nullptr;
    }
    wchar_t wide[2 * MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, pattern, -1, wide, 2 * MAX_PATH) <= 0) {
        return nullptr;
    }
    WIN32_FIND_DATAW data;
    HANDLE handle = sys::FindFirst(wide, &data);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) {
            failure->Outcome = SearchOutcome::NoMemory;
        } else if (!NothingThere(error)) {
            failure->Outcome = SearchOutcome::Unreadable;
            lstrcpynA(failure->Path, pattern, sizeof failure->Path);
        }
        return nullptr;
    }
    FolderSearch* search = new (std::nothrow) FolderSearch{handle, {}, false};
    if (search == nullptr) {
        FindClose(handle);
        failure->Outcome = SearchOutcome::NoMemory;
        return nullptr;
    }
    // By characters, as a trail byte of a double-byte code page may look like
    // a backslash.
    const char* end = pattern;
    for (const char* c = pattern; *c != '\0'; c = CharNextA(c)) {
        if (IsSeparator(*c) || *c == ':') {
            end = c + 1;
        }
    }
    size_t folderLength = static_cast<size_t>(end - pattern);
    if (folderLength >= sizeof search->Folder) {
        folderLength = sizeof search->Folder - 1;
    }
    std::memcpy(search->Folder, pattern, folderLength);
    search->Folder[folderLength] = '\0';
    CopyEntry(data, entry);
    failure->Outcome = SearchOutcome::Found;
    return search;
}

bool FolderSearchNext(FolderSearch* search, FolderEntry* entry) {
    WIN32_FIND_DATAW data;
    if (!sys::FindNext(search->Handle, &data)) {
        search->Failed = GetLastError() != ERROR_NO_MORE_FILES;
        return false;
    }
    CopyEntry(data, entry);
    return true;
}

void FolderSearchClose(FolderSearch* search) {
    if (search != nullptr) {
        FindClose(search->Handle);
        delete search;
    }
}

int FolderSearchOpenFound(const FolderSearch* search, const FolderEntry& entry) {
    char path[2 * MAX_PATH];
    if (!FolderSearchFoundPath(search, entry, path, sizeof path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return sys::Sopen(path, _O_RDONLY | _O_BINARY, _SH_DENYNO);
}

bool FolderSearchFoundPath(const FolderSearch* search, const FolderEntry& entry, char* out,
                           size_t size) {
    size_t folder = std::strlen(search->Folder);
    size_t name = std::strlen(entry.Name);
    if (folder + name >= size) {
        return false;
    }
    std::memcpy(out, search->Folder, folder);
    std::memcpy(out + folder, entry.Name, name + 1);
    return true;
}

} // namespace plat
