// The command-line front end: usage text, argument checks, the build call.
#pragma once

// Exit statuses of the argument checks.
constexpr int kStatusArgumentCount = 55;
constexpr int kStatusBadCode = 56;
constexpr int kStatusTooLong = 57; // the version text or the joined name
constexpr int kStatusVersionCharacter = 58;
constexpr int kStatusVersionDots = 59;
constexpr int kStatusVersionDot = 60;

constexpr int kMaxCampaignName = 30;
constexpr int kMaxVersionText = 11;

// Checks the version text; 0 when it passes, else the failing status.
int CheckVersionText(const char* version);

// Runs the tool on the argument vector. Returns 0 on success; every failure
// ends the process from inside.
int RunCommandLine(int argc, char** argv);
