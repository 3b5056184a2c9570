// Placeholder until the layout writer lands.
#include "builder/PackageBuilder.h"

void PackageBuilder::CheckPackageLimits() {}
void PackageBuilder::WriteLayout() {}
