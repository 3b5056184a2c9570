// Whether a packed file's name may be written under a folder: it must stay
// inside the folder and be a name that Windows can create. extract writes
// only such names, and verify reports every other one.
#pragma once

#include <string>
#include <vector>

namespace qdx {

// Empty when the name is safe, with its folder components and file name in
// *parts (split at '\' and '/') unless parts is null; otherwise why it is
// refused.
std::string RefusalOf(const std::string& name, std::vector<std::string>* parts);

} // namespace qdx
