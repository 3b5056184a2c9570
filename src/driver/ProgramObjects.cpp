// The three program-wide objects. They are defined together, in this order,
// so that start-up creates them in this order and the normal exit destroys
// them in the reverse one: the diagnostic lock first, the builder last.
#include "builder/PackageBuilder.h"
#include "console/DiagChannel.h"
#include "seal/SealRandom.h"

PackageBuilder gPackageBuilder;
SealRandomState gSealRandom;
DiagChannel gDiagChannel;
