// File identities on Windows: the volume serial number and file index of
// the file that a name leads to.
#include "platform/FileId.h"

#include "platform/FaultSwitch.h"

#include <windows.h>

namespace plat {

bool FoundFileId(const char* foundPath, FileId* id) {
    HANDLE file =
        sys::OpenHandle(foundPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool told = sys::HandleInfo(file, &info) != FALSE;
    sys::CloseFile(file);
    if (told) {
        *id = FileId{info.dwVolumeSerialNumber,
                     (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    }
    return told;
}

bool PathFileId(const char* path, FileId* id) {
    return FoundFileId(path, id);
}

} // namespace plat
