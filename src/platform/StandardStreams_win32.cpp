// The standard streams on Windows: nothing to prepare. The C run-time keeps
// its descriptors 0, 1 and 2 reserved for the standard streams even when the
// process was started without a standard handle, so a file that the build
// opens never gets one of them (a write to such a stream just fails). A
// write to a pipe whose reader has gone fails as a write; there is no signal
// for it.
#include "platform/StandardStreams.h"

namespace plat {

bool PrepareStandardStreams() {
    return true;
}

} // namespace plat
