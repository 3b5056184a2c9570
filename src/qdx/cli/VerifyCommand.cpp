/*
 * Runs VerifyOf, with the options from the arguments, on the package they name.
 */
#include "qdx/cli/VerifyCommand.h"

#include "qdx/reader/PackageOpen.h"

namespace qdx {

int RunVerify(const Arguments& args, Console& io) {
    return WithPackageFile(args.Package, io, [&](ByteSource& s) {
        return VerifyOf(s, args.Package, args.Verify, io);
    });
}

} // namespace qdx
