#include "qdx/cli/VerifyCommand.h"

#include "qdx/reader/PackageOpen.h"

#include <CLI/CLI.hpp>

namespace qdx {

void DefineVerify(CLI::App& command, Arguments& args) {
    command.add_option("PACKAGE", args.Package, "the package file")->required();
    command.add_option("GAME_FOLDER", args.Verify.GameFolder,
                       "the game folder the package was made from: compare every packed file "
                       "with its source and list the campaign's files that the package lacks");
    command.add_option("--campaign", args.Verify.Campaign,
                       "the campaign whose folders are walked (default: the name of the "
                       "package's settings file)");
}

int RunVerify(const Arguments& args, Console& io) {
    return WithPackageFile(args.Package, io, [&](ByteSource& s) {
        return VerifyOf(s, args.Package, args.Verify, io);
    });
}

} // namespace qdx
