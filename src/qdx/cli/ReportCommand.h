// report PACKAGE -o FILE.html
#pragma once

#include "qdx/cli/Command.h"

namespace qdx {

int RunReport(const Arguments& args, Console& io);

} // namespace qdx
