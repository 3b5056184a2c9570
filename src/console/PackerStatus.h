// Every exit status of Olvex_campaign. Windows passes a status whole; a
// POSIX parent sees its low 8 bits (677 arrives as 165).
#pragma once

#include "platform/Interrupt.h"

constexpr int kStatusSuccess = 0;

// The command line (the usage text says why).
constexpr int kStatusArgumentCount = 55;
constexpr int kStatusBadCode = 56;
constexpr int kStatusTooLong = 57; // the version text or the joined name
constexpr int kStatusVersionCharacter = 58;
constexpr int kStatusVersionDots = 59;
constexpr int kStatusVersionDot = 60;

// The build's failures, each after the temporary files and the unfinished
// new package are removed; a package of an earlier build stays.
constexpr int kStatusNullPointer = 20;   // an open or an allocation failed
constexpr int kStatusReadError = 21;     // a file yielded fewer bytes than expected
constexpr int kStatusBadResult = 22;     // a table or buffer allocation failed
constexpr int kStatusTooLarge = 23;      // a file or the package exceeds the format
constexpr int kStatusCaseDuplicate = 24; // two files would be packed under one name
constexpr int kStatusNameRefused = 25;   // a name cannot be packed as Windows names it
// Another build holds the game folder; nothing of either build is touched.
constexpr int kStatusFolderBusy = 26;
constexpr int kStatusNoOutput = 676;     // the package cannot be created
constexpr int kStatusNoCampaign = 677;   // the settings file is missing
constexpr int kStatusWriteFailure = 873; // a write failed

// A fatal diagnostic of the file layer or the scan: nothing on standard
// output; the build's own end removes its files and tells the cause on
// standard error first.
constexpr int kFatalStatus = 999;

// Ended by Ctrl+C, a closed terminal or a kill request, after the clean-up:
// 128 plus the signal's number on Linux, 0xC000013A on Windows.
constexpr int kStatusInterruptedBase = plat::kInterruptStatusBase;
constexpr unsigned long kStatusInterruptedWindows = plat::kInterruptStatusWindows;
