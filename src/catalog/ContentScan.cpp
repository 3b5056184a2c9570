// Placeholder until the content scan lands.
#include "builder/PackageBuilder.h"

int PackageBuilder::GetPatchedFileInfo(const char*) {
    return 0;
}
