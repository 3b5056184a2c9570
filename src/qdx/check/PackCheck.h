// check: a campaign looked at before it is packed, by the packer's own scan,
// rules and plan (catalog/CampaignCheck.h): every problem at which the packer
// would end, with its status and what to do, the notes that cost authors
// time, and the package that the build would make. The one result is told as
// text or as one JSON document, and with --html also as a page: its problems
// first, its notes and plan, and the package planned, drawn from the plan's
// files, each with its bytes, its header copy and its padding to the packets.
#pragma once

#include "qdx/common/Console.h"

#include <string>
#include <vector>

namespace qdx {

struct PackCheckOptions {
    std::string GameFolder;
    std::vector<std::string> Name; // the campaign name's words, joined by spaces
    std::string Code;              // checked when given
    std::string Version;           // checked when given
    bool HasCode = false;
    bool HasVersion = false;
    bool Json = false; // one JSON document instead of the text
    std::string Html;  // also write the page here, when not empty
};

// 0 when the packer would build the package, 1 when it would not; 4 when
// the game folder cannot be entered; 5 when the output cannot be written.
int RunCheck(const PackCheckOptions& options, Console& io);

} // namespace qdx
