// verify --json: the problems that the log kept, with their kinds, the
// files they name and those names' bytes, the counts of the problems not
// shown, and the closing facts, as one JSON document.
#pragma once

#include "qdx/common/Console.h"
#include "qdx/reader/Package.h"
#include "qdx/verify/ProblemLog.h"
#include "qdx/verify/Verify.h"

#include <string>
#include <vector>

namespace qdx {

// package: null when the file is too short for a header. status: the
// status that verify ends with. False when the output cannot be written.
bool PrintVerifyJson(Package* package, const ProblemLog& log,
                     const std::vector<ProblemRecord>& records, const std::string& shown,
                     const VerifyOptions& options, int status, Console& io);

} // namespace qdx
