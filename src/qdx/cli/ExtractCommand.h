// extract's command line; the work is the extractor's (extract/Extractor.h).
#pragma once

#include "qdx/cli/Command.h"

namespace qdx {

void DefineExtract(CLI::App& command, Arguments& args);
int RunExtract(const Arguments& args, Console& io);

} // namespace qdx
