#include "console/ConsolePrint.h"
#include "console/ProcessExit.h"
#include "driver/CommandLine.h"
#include "driver/ProgramObjects.h"
#include "platform/StandardStreams.h"

#include <new>

int main(int argc, char** argv) {
    // Before anything opens a file: a closed standard stream must not become
    // the staging file or the package.
    if (!plat::PrepareStandardStreams()) {
        ConsolePrint(1, OLVEX_HERE, "%s NULL pointer %s %d", "ERROR - null device", OLVEX_HERE);
        EndProcess(kStatusNullPointer);
    }
    // The last resort for an allocation that no step of the build turned
    // into its own failure: it ends as a failed allocation does, after the
    // build's files are removed, never by an uncaught exception.
    try {
        return RunCommandLine(argc, argv);
    } catch (const std::bad_alloc&) {
        gPackageBuilder.Io.FailNullPointer("ERROR - out of memory.", OLVEX_HERE);
    }
}
