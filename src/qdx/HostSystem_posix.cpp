/*
 * Answers the tool's questions about its host with POSIX calls; SetStdoutBinary has nothing to
 * switch, as POSIX streams translate no newlines.
 */
#include "qdx/HostSystem.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qdx {

bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

bool SetStdoutBinary() {
    return true;
}

bool FolderExists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace qdx
