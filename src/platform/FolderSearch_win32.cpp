// The folder search on Windows: the system's own search.
#include "platform/Platform.h"

#include <windows.h>

#include <new>

namespace plat {

struct FolderSearch {
    HANDLE Handle;
};

namespace {

void CopyEntry(const WIN32_FIND_DATAA& data, FolderEntry* entry) {
    lstrcpynA(entry->Name, data.cFileName, sizeof entry->Name);
    entry->Attributes = data.dwFileAttributes;
}

} // namespace

FolderSearch* FolderSearchFirst(const char* pattern, FolderEntry* entry) {
    WIN32_FIND_DATAA data;
    HANDLE handle = FindFirstFileA(pattern, &data);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    FolderSearch* search = new (std::nothrow) FolderSearch{handle};
    if (search == nullptr) {
        FindClose(handle);
        return nullptr;
    }
    CopyEntry(data, entry);
    return search;
}

bool FolderSearchNext(FolderSearch* search, FolderEntry* entry) {
    WIN32_FIND_DATAA data;
    if (!FindNextFileA(search->Handle, &data)) {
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

} // namespace plat
