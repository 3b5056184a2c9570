// The command-line front end: usage text, argument checks, the build call.
#pragma once

#include "console/PackerStatus.h"

constexpr int kMaxCampaignName = 30;
constexpr int kMaxVersionText = 11;

// Checks the version text; 0 when it passes, else the failing status.
int CheckVersionText(const char* version);

// Runs the tool on the argument vector. Returns 0 on success; every failure
// ends the process from inside.
int RunCommandLine(int argc, char** argv);
