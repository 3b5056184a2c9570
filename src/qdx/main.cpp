// Olvex_qdx: inspects, verifies, extracts and prints campaign packages.
#include "qdx/Commands.h"
#include "qdx/ExitStatus.h"
#include "qdx/HostSystem.h"
#include "qdx/NameCodec.h"
#include "qdx/Progress.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

// OLVEX_VERSION is the project's version, which the build defines.
constexpr const char* kVersion =
    "Olvex_qdx " OLVEX_VERSION " (campaign packages of format 0x0001000F)";

// The code page of the names in packages: OLVEX_CODEPAGE, or 1252.
bool CodePageFromEnvironment(uint32_t* codePage) {
    *codePage = qdx::kDefaultCodePage;
    const char* text = std::getenv("OLVEX_CODEPAGE");
    // A variable that is set but empty counts as unset.
    if (text == nullptr || text[0] == '\0') {
        return true;
    }
    uint32_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        // Testing value before the next digit is added keeps it from overflowing, however long the
        // text is: it is at most 65535 here, so the next step gives at most 655359. Signs and
        // spaces are refused as well.
        if (*c < '0' || *c > '9' || value > 65535) {
            return false;
        }
        value = value * 10 + static_cast<uint32_t>(*c - '0');
    }
    // The loop tests value only before it adds a digit, so a last digit can still take it past the
    // limit: 65536 gets through the loop and is refused here.
    if (value == 0 || value > 65535) {
        return false;
    }
    *codePage = value;
    return true;
}

} // namespace

// Declares the command line, parses it, sets up the name codec and the console, and hands over to
// one Run function, whose result is the exit status. Every option is bound to a local variable
// that CLI11 fills during the parse, so those variables must live until the command has run.
int main(int argc, char** argv) {
    CLI::App app{"Inspects, verifies, extracts and prints Olvex campaign packages (.QDX).",
                 "Olvex_qdx"};
    app.set_version_flag("--version", kVersion);
    // Exactly one subcommand is required. The chain of tests at the end relies on this: when the
    // first four do not apply, it must be cat.
    app.require_subcommand(1);
    app.footer("Names are matched ignoring letter case, with '\\' or '/' between folders.\n"
               "Exit status: 0 ok, 1 problems found or files refused, 2 usage error, 3 the "
               "package cannot be read,\n4 the game folder cannot be read, 5 the output cannot "
               "be written, 6 memory ran out.");

    // Shared by all five subcommands, which is possible because only one of them is parsed in a
    // run.
    std::string package;
    bool chunks = false;
    qdx::VerifyOptions verify;
    qdx::ExtractOptions extract;
    std::string name;

    CLI::App* info =
        app.add_subcommand("info", "Show the header's fields, the checksum and the seal.");
    info->add_option("PACKAGE", package, "the package file")->required();

    CLI::App* list = app.add_subcommand("list", "List the packed files in file-table order.");
    list->add_flag("-l,--long", chunks, "also list each file's chunks and packets");
    list->add_option("PACKAGE", package, "the package file")->required();

    CLI::App* check = app.add_subcommand(
        "verify", "Check everything a reader relies on, and compare with the game folder.");
    check->add_option("PACKAGE", package, "the package file")->required();
    // Not required, so GameFolder stays as VerifyOptions sets it when the argument is missing.
    check->add_option("GAME_FOLDER", verify.GameFolder,
                      "the game folder the package was made from: compare every packed file "
                      "with its source and list the campaign's files that the package lacks");
    check->add_option("--campaign", verify.Campaign,
                      "the campaign whose folders are walked (default: the name of the "
                      "package's settings file)");

    CLI::App* out = app.add_subcommand("extract", "Write the packed files under a folder.");
    out->add_flag("-f,--force", extract.Replace, "replace files that exist");
    out->add_option("PACKAGE", package, "the package file")->required();
    out->add_option("DIR", extract.Folder, "the folder to write into (created when missing)")
        ->required();
    // A vector takes all the remaining arguments; with none it stays empty, which selects every
    // file.
    out->add_option("NAME", extract.Names, "only these files (default: all)");

    CLI::App* cat = app.add_subcommand("cat", "Write one packed file's bytes to standard output.");
    cat->add_option("PACKAGE", package, "the package file")->required();
    cat->add_option("NAME", name, "the packed file's name")->required();

    // CLI11 reports --help and --version by exceptions too, so the exit code has to be looked at
    // to tell them from real errors.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            return app.exit(e); // --help or --version, on standard output
        }
        // CLI11 has its own exit codes for the various errors; they are all mapped to the one
        // usage status that the footer promises.
        std::cerr << "Olvex_qdx: " << e.what() << "\n\n" << app.help();
        return qdx::kStatusUsage;
    }

    uint32_t codePage = 0;
    qdx::NameCodec codec;
    std::string why;
    // The environment is read only after the parse, so --help and --version work even when
    // OLVEX_CODEPAGE holds a bad value.
    if (!CodePageFromEnvironment(&codePage)) {
        std::fprintf(stderr,
                     "Olvex_qdx: OLVEX_CODEPAGE must be a code page number, such as 1252\n");
        return qdx::kStatusUsage;
    }
    if (!codec.Init(codePage, &why)) {
        std::fprintf(stderr, "Olvex_qdx: %s (OLVEX_CODEPAGE)\n", why.c_str());
        return qdx::kStatusUsage;
    }
    // The bar goes to standard error, so it does not mix with output that is redirected to a file
    // or a pipe.
    qdx::Progress bar(stderr, qdx::StderrIsTerminal());
    // Console keeps pointers to bar and codec, so both are declared before it and outlive it.
    qdx::Console io{stdout, stderr, &bar, &codec};

    // A subcommand converts to true when it was given on the command line.
    if (*info) {
        return qdx::RunInfo(package, io);
    }
    if (*list) {
        return qdx::RunList(package, chunks, io);
    }
    if (*check) {
        return qdx::RunVerify(package, verify, io);
    }
    if (*out) {
        return qdx::RunExtract(package, extract, io);
    }
    // Only cat writes raw file bytes to standard output. In text mode Windows would turn each line
    // feed into a carriage return and a line feed and so change them.
    if (!qdx::SetStdoutBinary()) {
        std::fprintf(stderr, "Olvex_qdx: the standard output cannot be made binary\n");
        return qdx::kStatusCannotWrite;
    }
    return qdx::RunCat(package, name, io);
}
