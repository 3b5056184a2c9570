// Which packed files a name given on the command line selects: one that
// names a folder selects everything below it, and '*' and '?' match within
// one folder or file name. Letter case is ignored, and '\' and '/' both
// separate folders.
#pragma once

#include <string>
#include <vector>

namespace qdx {

// Whether given, as the user typed it, selects the packed file name (both
// in this host's text).
bool Selects(const std::string& given, const std::string& name);

// Whether any of the names given selects name (every name when none is
// given); found[k] is set for each given name that does.
bool SelectedByAny(const std::vector<std::string>& given, const std::string& name,
                   std::vector<bool>& found);

} // namespace qdx
