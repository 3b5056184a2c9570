// check --html: the page of a campaign checked before packing: its problems
// first, its notes and plan, and the package planned, drawn from the plan's
// files, each with its bytes, its header copy and its padding to the
// packets.
#pragma once

#include "catalog/CampaignCheck.h"
#include "qdx/common/NameCodec.h"

#include <string>

namespace qdx {

// False when the page cannot be written.
bool WriteCheckReport(const CampaignCheckResult& result, const std::string& name,
                      const std::string& path, NameCodec& codec);

} // namespace qdx
