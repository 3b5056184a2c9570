/*
 * Passes the opened package and the report file named in the arguments on to WritePackageReport.
 */
#include "qdx/cli/ReportCommand.h"

#include "qdx/reader/PackageOpen.h"
#include "qdx/report/PackageReport.h"

namespace qdx {

int RunReport(const Arguments& args, Console& io) {
    return WithPackageFile(args.Package, io, [&](ByteSource& s) {
        return WritePackageReport(s, args.Package, args.ReportFile, io);
    });
}

} // namespace qdx
