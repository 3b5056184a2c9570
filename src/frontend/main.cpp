#include "builder/BuildIO.h"
#include "frontend/CommandLine.h"
#include "frontend/ConsolePrint.h"
#include "frontend/ProcessExit.h"
#include "platform/StandardStreams.h"

int main(int argc, char** argv) {
    // Before anything opens a file: a closed standard stream must not become
    // the staging file or the package.
    if (!plat::PrepareStandardStreams()) {
        ConsolePrint(1, OLVEX_HERE, "%s NULL pointer %s %d", "ERROR - null device", OLVEX_HERE);
        EndProcess(kStatusNullPointer);
    }
    return RunCommandLine(argc, argv);
}
