// The switch of the fast paths, the same on both systems.
#include "platform/BlockCopy.h"

namespace plat {

namespace {

bool gFastPaths = true;

} // namespace

void SetFastPaths(bool enabled) {
    gFastPaths = enabled;
}
bool FastPaths() {
    return gFastPaths;
}

} // namespace plat
