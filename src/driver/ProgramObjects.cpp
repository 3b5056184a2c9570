// The three program-wide objects. They are defined together, in this order,
// so that start-up creates them in this order and the normal exit destroys
// them in the reverse one: the diagnostic lock first, the builder last. The
// seal's random state is handed down to the seal as soon as it exists, before
// the diagnostic channel is made.
#include "driver/ProgramObjects.h"

#include "builder/PackageBuilder.h"
#include "console/DiagChannel.h"
#include "seal/SealRandom.h"

PackageBuilder gPackageBuilder;

namespace {

SealRandomState gSealRandom;

// Makes gSealRandom the seal's source while start-up runs, at its place
// among the program-wide objects.
struct SealRandomHandedDown {
    SealRandomHandedDown() { SealRandomUse(gSealRandom); }
} gSealRandomHandedDown;

} // namespace

DiagChannel gDiagChannel;
