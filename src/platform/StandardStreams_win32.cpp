// The standard streams on Windows: nothing to prepare. The C run-time keeps
// its descriptors 0, 1 and 2 reserved for the standard streams even when the
// process was started without a standard handle, so a file that the build
// opens never gets one of them (a write to such a stream just fails). A
// write to a pipe whose reader has gone fails as a write; there is no signal
// for it.
#include "platform/StandardStreams.h"

#include "platform/FaultSwitch.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace plat {

bool PrepareStandardStreams() {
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
