// verify's command line; the work is the checks' (checks/Verify.h).
#pragma once

#include "qdx/cli/Command.h"

namespace qdx {

void DefineVerify(CLI::App& command, Arguments& args);
int RunVerify(const Arguments& args, Console& io);

} // namespace qdx
