// The command-line front end: usage text, argument checks, the build call.
#pragma once

#include "catalog/CampaignArguments.h"
#include "console/PackerStatus.h"

// Runs the tool on the argument vector. Returns 0 on success; every failure
// ends the process from inside.
int RunCommandLine(int argc, char** argv);
