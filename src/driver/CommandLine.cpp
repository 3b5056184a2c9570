/*
 * Turns the argument vector into one build: the usage text goes out first on every run, then code,
 * version and name are checked in that order, and the accepted values are echoed and passed to
 * gPackageBuilder. A refused argument prints its reason and leaves through EndProcess, which does
 * not return, so each later step relies on the checks above it. After the build, the temporary
 * files, the folder lock and the held interrupts are given up in that order.
 */
#include "driver/CommandLine.h"

#include "driver/ProgramObjects.h"

#include "console/ConsolePrint.h"
#include "console/ProcessExit.h"
#include "platform/Console.h"
#include "platform/Interrupt.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kVersionMessage =
    "The second command line parameter must be a version number of the form "
    "#.#(.#)(.#), eg. 1.2.0.4, the 3rd and 4th digits are optional.";

void PrintUsage() {
    char banner[260];
    std::snprintf(banner, sizeof banner, "Olvex_campaign - campaign package builder");
    ConsolePrint(1, OLVEX_HERE, "%s", banner);
    ConsolePrint(1, OLVEX_HERE, "Compiled - %s %s", __DATE__, __TIME__);
    static const char* const kLines[] = {
        " ",
        "This tool builds a .QDX file containing data about a custom Olvex campaign.",
        "Place this .QDX file in the same folder as your Olvex executable to play",
        "this campaign, using the Olvex Launcher to select it.",
        " ",
        "Syntax: olvex_campaign [code] [version number] [campaign name]",
        "Where [code] is a two-character identifier for this campaign.",
        "[version number] is a number of the form #.#(.#)(.#), eg. 1.2.0.4 or 2.10.3",
        "[campaign name] is the full display name of the campaign.",
        "Example: Olvex_campaign HR 1.2.0.4 Harbor Revolt",
        " ",
        "The working folder for this program must be your Olvex executable folder.",
        "[campaign name].ini must exist in the Data\\CampaignData subfolder,",
        "Any maps your campaign uses must be in the Maps\\[campaign name] subfolder.",
        "Any non-voice audio files must be in the Audio\\[campaign name] subfolder.",
        "Any voice files must be in the Voice\\[campaign name] subfolder.",
        "Any cinematics (Bink .bik) must be in the Cinematics\\[campaign name] subfolder.",
        " ",
    };
    for (const char* line : kLines) {
        ConsolePrint(1, OLVEX_HERE, "%s", line);
    }
}

// One message serves every version fault; only the exit status tells them apart. Since this never
// returns, the caller can copy the text right after the check.
[[noreturn]] void FailVersion(int status) {
    ConsolePrint(1, OLVEX_HERE, "%s", kVersionMessage);
    EndProcess(status);
}

} // namespace

int RunCommandLine(int argc, char** argv) {
    PrintUsage();

    // argc counts the program's own name, so 4 means code, version and at least one word of the
    // name.
    if (argc < 4) {
        ConsolePrint(1, OLVEX_HERE, "Incorrect number of parameters, check syntax");
        ConsolePrint(1, OLVEX_HERE, "Press Enter to continue.");
        // ConsolePrint flushes only on a terminal; with output going to a pipe or file, the prompt
        // would otherwise sit in the buffer during the wait.
        std::fflush(stdout);
        plat::WaitForKey();
        EndProcess(kStatusArgumentCount);
    }

    char code[3];
    if (std::strlen(argv[1]) != 2) {
        ConsolePrint(1, OLVEX_HERE,
                     "The first command line parameter must be a two-character identifier.");
        EndProcess(kStatusBadCode);
    }
    // Three bytes are the two characters and their terminator, which the length check has proved
    // to be there.
    std::memcpy(code, argv[1], 3);

    char version[kMaxVersionText + 1];
    int versionStatus = CheckVersionText(argv[2]);
    if (versionStatus != 0) {
        FailVersion(versionStatus);
    }
    // The copy has no bound of its own: it relies on CheckVersionText having refused any text too
    // long for the buffer.
    std::memcpy(version, argv[2], std::strlen(argv[2]) + 1);

    // The joined length is measured before anything is joined, because strcat below checks no
    // bound. The words Harbor and Revolt give 6 + (6 + 1) = 13, the 1 being the space between
    // them. A name of exactly kMaxCampaignName characters passes; the buffer has one more byte for
    // the terminator.
    size_t nameLen = 0;
    for (int i = 3; i < argc; ++i) {
        nameLen += std::strlen(argv[i]) + (i > 3 ? 1 : 0);
    }
    if (nameLen > static_cast<size_t>(kMaxCampaignName)) {
        ConsolePrint(1, OLVEX_HERE,
                     "The requested campaign name length exceeds the maximum of %d characters.",
                     kMaxCampaignName);
        EndProcess(kStatusTooLong);
    }
    char name[kMaxCampaignName + 1] = "";
    for (int i = 3; i < argc; ++i) {
        if (i > 3) {
            std::strcat(name, " ");
        }
        std::strcat(name, argv[i]);
    }

    ConsolePrint(1, OLVEX_HERE, "Campaign Name is: %s", name);
    ConsolePrint(1, OLVEX_HERE, "Two-character identifier is: %s", code);
    ConsolePrint(1, OLVEX_HERE, "Version number is: %s", version);
    // A single space, not an empty string: ConsolePrint writes nothing at all, not even the
    // newline, for an empty format.
    ConsolePrint(1, OLVEX_HERE, " ");
    ConsolePrint(1, OLVEX_HERE, "Building campaign file");

    // From here until the package is complete, Ctrl+C, a closed terminal or
    // a kill request is acted upon at the build's next safe point, which
    // removes the temporary files and the unfinished package first.
    plat::HoldInterrupts();
    gPackageBuilder.Build(code, version, name);

    // The package is complete and stays: a request from here on ends the
    // process once the temporary files are gone, before the success line.
    gPackageBuilder.Io.RemoveMade(BuildIO::kStaging);
    gPackageBuilder.Io.RemoveMade(BuildIO::kLayout);
    // Another build may start here from now on.
    plat::ReleaseFolderLock(&gPackageBuilder.Io.Lock);
    plat::ReleaseInterrupts();
    ConsolePrint(1, OLVEX_HERE, " ");
    ConsolePrint(1, OLVEX_HERE, "Olvex_campaign completed successfully.");
    return 0;
}
