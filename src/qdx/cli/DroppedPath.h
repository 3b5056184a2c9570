// A path given alone, without a command: what Windows passes to a program
// that a file or a folder was dropped on. A package is shown by info and
// then verified; a game folder has each of its campaigns checked. Both
// builds take the two forms alike.
#pragma once

#include "qdx/common/Console.h"

#include <string>

namespace qdx {

enum class DroppedPath {
    None,       // no file or folder of that name: the word is told as a command
    Package,    // a file, or a name there that cannot be opened for reading
    GameFolder, // a folder
};

// What the one argument of a command line names. A command's own name is
// never a dropped path.
DroppedPath KindOfDroppedPath(const char* argument);

// info of the package, then verify of it alone; the worse of the two
// statuses (the higher one).
int RunDroppedPackage(const std::string& path, Console& io);

// check of every campaign whose settings file is in the folder's
// Data\CampaignData, by name; the worst of their statuses. A folder that
// holds none is told so, with status 1 as check gives for a missing
// settings file.
int RunDroppedGameFolder(const std::string& folder, Console& io);

} // namespace qdx
