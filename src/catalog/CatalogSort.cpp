// Placeholder until the catalog sort lands.
#include "builder/PackageBuilder.h"

void PackageBuilder::SortCatalog() {}
void PackageBuilder::CheckCaseDuplicates() {}
