// The packer's three arguments as its command line checks them: the code,
// the version text and the campaign name, whose limits a check of a
// campaign before packing applies alike.
#pragma once

#include "console/PackerStatus.h"

constexpr int kMaxCampaignName = 30;
constexpr int kMaxVersionText = 11;

// Checks the version text; 0 when it passes, else the failing status.
int CheckVersionText(const char* version);
