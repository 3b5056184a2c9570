// Placeholder until the seal lands.
#include "builder/PackageBuilder.h"

void PackageBuilder::SealPackage(uint32_t) {
    ReleaseCatalog();
}
