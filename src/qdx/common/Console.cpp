/*
 * Prints error lines; Bar may be null, Err must be open.
 */
#include "qdx/common/Console.h"

namespace qdx {

void Console::Error(const std::string& text) const {
    if (Bar != nullptr) {
        Bar->Clear();
    }
    std::fprintf(Err, "Olvex_qdx: %s\n", text.c_str());
}

} // namespace qdx
