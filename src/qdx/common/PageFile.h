// The pages that the companion writes (report, check --html): each is
// written whole or not at all. The text goes to a temporary file beside the
// page, ".<name>.part", which is given the page's name only once it is
// complete and closed; a failure removes it, so that nothing is left under
// the page's name and a page that was there stays as it was. A page never
// replaces a folder, a link or a read-only file, and is never written where
// the next build of a campaign would pack it.
#pragma once

#include "platform/FileId.h"
#include "qdx/common/Console.h"

#include <string>

namespace qdx {

// The identity of the file at a tool path, for the checks that a page
// replaces no file that it must not; false when there is none. Memory that
// runs out throws std::bad_alloc.
bool ExistingFileId(const std::string& path, plat::FileId* id);

// Writes the page; kStatusOk, or kStatusCannotWrite with the line that tells
// why. Memory that runs out throws std::bad_alloc, the temporary file
// removed.
int WritePage(const std::string& path, const std::string& text, Console& io);

} // namespace qdx
