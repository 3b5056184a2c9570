// The rule of a replacement, the same on both systems: what has the old
// file's name is looked at first, as a file of the tool's own would be
// created there, and only then is the new file moved over it.
#include "platform/FileReplace.h"

#include "platform/Files.h"

#include <cerrno>

namespace plat {

ReplaceResult MoveIntoPlace(const char* fresh, const char* target) {
    errno = 0;
    if (!MayCreateFile(target)) {
        return errno == ENOMEM ? ReplaceResult::Failed : ReplaceResult::InTheWay;
    }
    return replace::MoveOver(fresh, target);
}

} // namespace plat
