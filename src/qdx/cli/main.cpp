// Olvex_qdx: inspects, verifies, extracts and prints campaign packages.
#include "platform/CodePage.h"
#include "platform/Platform.h"
#include "qdx/cli/CommandTable.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/common/NameCodec.h"
#include "qdx/common/Progress.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

// OLVEX_VERSION is the project's version, which the build defines.
constexpr const char* kVersion =
    "Olvex_qdx " OLVEX_VERSION " (campaign packages of format 0x0001000F)";

// Parses the command line and runs the command it names.
int Run(int argc, char** argv) {
    CLI::App app{"Inspects, verifies, extracts and prints Olvex campaign packages (.QDX).",
                 "Olvex_qdx"};
    app.set_version_flag("--version", kVersion);
    app.require_subcommand(1);
    app.footer("Names are matched ignoring letter case, with '\\' or '/' between folders.\n"
               "Exit status: 0 ok, 1 problems found or files refused, 2 usage error, 3 the "
               "package cannot be read,\n4 the game folder cannot be read, 5 the output cannot "
               "be written, 6 memory ran out.");

    qdx::Arguments args;
    for (const qdx::Command& command : qdx::Commands()) {
        command.Define(*app.add_subcommand(command.Name, command.Summary), args);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            return app.exit(e); // --help or --version, on standard output
        }
        const std::string usage = app.help();
        std::cerr << "Olvex_qdx: " << e.what() << "\n\n" << usage;
        return qdx::kStatusUsage;
    }
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    const qdx::Command* command =
        chosen.size() == 1 ? qdx::FindCommand(chosen.front()->get_name()) : nullptr;
    if (command == nullptr) {
        const std::string usage = app.help();
        std::cerr << "Olvex_qdx: no command given\n\n" << usage;
        return qdx::kStatusUsage;
    }

    // The code page of the names in packages, as the packer takes it.
    const plat::CodePageChoice codePage = plat::ChosenCodePage();
    if (codePage.Number == 0) {
        std::fprintf(stderr,
                     "Olvex_qdx: OLVEX_CODEPAGE must be a code page number, such as 1252\n");
        return qdx::kStatusUsage;
    }
    qdx::NameCodec codec;
    std::string why;
    if (!codec.Init(codePage.Number, &why)) {
        std::fprintf(stderr, "Olvex_qdx: %s (OLVEX_CODEPAGE)\n", why.c_str());
        return qdx::kStatusUsage;
    }
    qdx::Progress bar(stderr, plat::StderrIsTerminal());
    qdx::Console io{stdout, stderr, &bar, &codec};
    return command->Run(args, io);
}

} // namespace

int main(int argc, char** argv) {
    // Memory may run out anywhere, the command line's parsing included:
    // everything below ends as a command that ran out of memory ends. The
    // progress bar is gone by the time the line is printed, and the line
    // itself needs no memory.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("Olvex_qdx: memory ran out\n", stderr);
        return qdx::kStatusNoMemory;
    }
}
