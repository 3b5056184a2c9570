/*
 * Hands the parsed arguments to RunPackCheck and returns its status unchanged.
 */
#include "qdx/cli/CheckCommand.h"

#include "qdx/check/PackCheck.h"

namespace qdx {

int RunCheck(const Arguments& args, Console& io) {
    return RunPackCheck(args.Check, io);
}

} // namespace qdx
