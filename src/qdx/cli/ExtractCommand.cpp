#include "qdx/cli/ExtractCommand.h"

#include "qdx/reader/PackageOpen.h"

#include <CLI/CLI.hpp>

namespace qdx {

void DefineExtract(CLI::App& command, Arguments& args) {
    command.add_flag("-f,--force", args.Extract.Replace, "replace files that exist");
    command.add_option("PACKAGE", args.Package, "the package file")->required();
    command
        .add_option("DIR", args.Extract.Folder, "the folder to write into (created when missing)")
        ->required();
    command.add_option("NAME", args.Extract.Names, "only these files (default: all)");
}

int RunExtract(const Arguments& args, Console& io) {
    return WithPackageFile(args.Package, io, [&](ByteSource& s) {
        return ExtractOf(s, args.Package, args.Extract, io);
    });
}

} // namespace qdx
