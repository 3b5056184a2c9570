/*
 * Hands ExtractOf the byte source that WithPackageFile supplies for the package named in the
 * arguments.
 */
#include "qdx/cli/ExtractCommand.h"

#include "qdx/reader/PackageOpen.h"

namespace qdx {

int RunExtract(const Arguments& args, Console& io) {
    return WithPackageFile(args.Package, io, [&](ByteSource& s) {
        return ExtractOf(s, args.Package, args.Extract, io);
    });
}

} // namespace qdx
