// The program-wide objects that the driver defines, in their start-up order
// (see ProgramObjects.cpp): the one builder, the seal's random state (handed
// down to the seal, never named above it) and the diagnostic channel.
#pragma once

#include "builder/PackageBuilder.h"

// The program's one builder.
extern PackageBuilder gPackageBuilder;
