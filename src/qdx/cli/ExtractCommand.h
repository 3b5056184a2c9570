// extract on the package file that the command line names; the writing is
// extract/Extractor.h's.
#pragma once

#include "qdx/cli/Command.h"

namespace qdx {

int RunExtract(const Arguments& args, Console& io);

} // namespace qdx
