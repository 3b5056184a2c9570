/*
 * Runs the report command: turns down a page path that names the package itself, then opens the
 * package and has the page written.
 */
#include "qdx/cli/ReportCommand.h"

#include "platform/Platform.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/inspect/PackageReport.h"
#include "qdx/reader/PackageOpen.h"

namespace qdx {

int RunReport(const Arguments& args, Console& io) {
    // The page is never written over the package that it tells of.
    plat::FileId page;
    plat::FileId package;
    // File ids are compared, not paths, so two spellings of one file still match. When either id
    // cannot be had, the command goes on.
    if (plat::PathFileId(args.ReportFile.c_str(), &page) &&
        plat::PathFileId(args.Package.c_str(), &package) && page == package) {
        io.Error("the report " + args.ReportFile + " would replace the package " + args.Package);
        return kStatusCannotWrite;
    }
    return WithPackageFile(args.Package, io, [&](ByteSource& s) {
        return WritePackageReport(s, args.Package, args.ReportFile, io);
    });
}

} // namespace qdx
