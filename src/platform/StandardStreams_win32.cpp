// The standard streams on Windows: nothing to prepare. The C run-time keeps
// its descriptors 0, 1 and 2 reserved for the standard streams even when the
// process was started without a standard handle, so a file that the build
// opens never gets one of them (a write to such a stream just fails). A
// write to a pipe whose reader has gone fails as a write; there is no signal
// for it.
#include "platform/StandardStreams.h"

#include "platform/Console.h"
#include "platform/FaultSwitch.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace plat {

namespace {

// Standard output's buffer when it is no console. Static, so that it is
// there until the run-time's last flush at the exit.
char gStdoutBuffer[64 * 1024];

} // namespace

bool PrepareStandardStreams() {
    // The run-time takes every character device for a terminal and leaves
    // standard output unbuffered there, so that each line would be a write
    // of its own to the null device too; a file or a pipe gets a buffer
    // anyway. Anything but the console gets this one, as on Linux.
    if (!StdoutIsTerminal()) {
        std::setvbuf(stdout, gStdoutBuffer, _IOFBF, sizeof gStdoutBuffer);
    }
    return true;
}

bool HoldClosedStandardStreams() {
    return true; // the C run-time keeps them reserved
}

bool SetStdoutBinary() {
    // Nothing has been written yet; whatever was is sent before the switch.
    sys::Fflush(stdout);
    return sys::Setmode(_fileno(stdout), _O_BINARY) != -1;
}

} // namespace plat
