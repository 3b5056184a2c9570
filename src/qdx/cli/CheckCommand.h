// check GAME_FOLDER NAME... [--code XX] [--version V]
#pragma once

#include "qdx/cli/Command.h"

namespace qdx {

int RunCheck(const Arguments& args, Console& io);

} // namespace qdx
