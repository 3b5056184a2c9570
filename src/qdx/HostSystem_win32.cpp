/*
 * Answers the tool's questions about its host through the C run-time and Win32.
 */
#include "qdx/HostSystem.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace qdx {

bool StderrIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

bool SetStdoutBinary() {
    // Text already buffered must leave under the old mode, before the switch changes how it is
    // written.
    std::fflush(stdout);
    return _setmode(_fileno(stdout), _O_BINARY) != -1;
}

bool FolderExists(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace qdx
