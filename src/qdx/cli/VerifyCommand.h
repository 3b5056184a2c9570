// verify on the package file that the command line names; the checks and
// the closing line are verify/Verify.h's.
#pragma once

#include "qdx/cli/Command.h"

namespace qdx {

int RunVerify(const Arguments& args, Console& io);

} // namespace qdx
