/*
 * Describes the tool's commands in one table, from which they are looked up, defined for the
 * parser and run. A row's Define function binds options to fields of an Arguments object, parsing
 * fills those fields, and the row's last function passes them to the code that does the work. The
 * bindings are references, so that object has to outlive the parsing, and a command may run only
 * after it. Positional arguments are filled in the order they are added, which makes the order of
 * the calls part of the command line's syntax.
 */
#include "qdx/cli/CommandTable.h"

#include "qdx/common/Workers.h"
#include "qdx/inspect/CatCommand.h"
#include "qdx/inspect/InfoCommand.h"
#include "qdx/inspect/PackageReport.h"

#include <CLI/CLI.hpp>

namespace qdx {

const char* const kHumanHelp = "show sizes as 1.2 MB (decimal units: 1 kB is 1,000 bytes, one "
                               "decimal) in place of 1,234,567 bytes; JSON keeps the numbers";

namespace {

// Each command's arguments, in the order its usage shows them.
constexpr const char* kJsonHelp = "print one JSON document instead of the text";

// One field serves all the commands that take the flag; cat and report do not.
void AddHuman(CLI::App& command, Arguments& args) {
    command.add_flag("--human", args.HumanSizes, kHumanHelp);
}

// The workers of extract and verify.
void DefineJobs(CLI::App& command, unsigned& jobs, const char* what) {
    // The text passed in opens the help line: "write the files" becomes "write the files with this
    // many workers at once". The range check refuses 0 and anything above kMostWorkers while
    // parsing. Without the option, the field keeps the value it had.
    command
        .add_option("-j,--jobs", jobs,
                    std::string(what) + " with this many workers at once (default: the "
                                        "processors, at most 8; 1 for one at a time)")
        ->check(CLI::Range(1u, kMostWorkers));
}

// Uses the plain AsJson field, where list, verify, diff, extract and check each have a JSON field
// among their own options.
void DefineInfo(CLI::App& command, Arguments& args) {
    command.add_option("PACKAGE", args.Package, "the package file")->required();
    command.add_flag("--json", args.AsJson, kJsonHelp);
    AddHuman(command, args);
}

void DefineList(CLI::App& command, Arguments& args) {
    command.add_flag("-l,--long", args.List.Chunks, "also list each file's chunks and packets");
    command.add_flag("--json", args.List.Json, kJsonHelp);
    // Added before NAME, so the first word is the package and the words after it are names. The
    // flags may be added anywhere, as they are matched by their spelling.
    command.add_option("PACKAGE", args.Package, "the package file")->required();
    command.add_option("NAME", args.List.Names,
                       "only these files, or the files below these folders; '*' and '?' match "
                       "within a name (default: all)");
    AddHuman(command, args);
}

void DefineVerify(CLI::App& command, Arguments& args) {
    command.add_option("PACKAGE", args.Package, "the package file")->required();
    // Optional, and kept in a variable so that --campaign can refer to it below.
    CLI::Option* game =
        command.add_option("GAME_FOLDER", args.Verify.GameFolder,
                           "the game folder the package was made from: compare every packed file "
                           "with its source and list the campaign's files that the package lacks");
    // The parser refuses --campaign without a game folder, as there would be nothing to walk for
    // it.
    command
        .add_option("--campaign", args.Verify.Campaign,
                    "the campaign whose folders are walked in GAME_FOLDER (default: the name "
                    "of the package's settings file)")
        ->needs(game);
    command.add_flag("--json", args.Verify.Json, kJsonHelp);
    DefineJobs(command, args.Verify.Jobs, "read the game folder's files");
    AddHuman(command, args);
}

// Takes its two packages in fields of its own and leaves args.Package alone. The first word is the
// older one, so swapping them turns added files into removed ones.
void DefineDiff(CLI::App& command, Arguments& args) {
    command.add_option("OLD", args.Diff.Old, "the older package")->required();
    command.add_option("NEW", args.Diff.New, "the newer package")->required();
    command.add_option("NAME", args.Diff.Names,
                       "only these files, or the files below these folders, and not the header; "
                       "'*' and '?' match within a name (default: all)");
    command.add_flag("--json", args.Diff.Json, kJsonHelp);
    AddHuman(command, args);
}

void DefineExtract(CLI::App& command, Arguments& args) {
    // Kept in a variable for the exclusion below: -f and -k together are refused by the parser, so
    // at most one of the two fields is set when the command runs.
    CLI::Option* force =
        command.add_flag("-f,--force", args.Extract.Replace, "replace files that exist");
    command.add_flag("-k,--keep", args.Extract.Keep, "keep files that exist, without a line each")
        ->excludes(force);
    command.add_flag("--json", args.Extract.Json, kJsonHelp);
    DefineJobs(command, args.Extract.Jobs, "write the files");
    // The order of these three decides what the words mean: "extract P out Maps" reads the package
    // P, writes into the folder out and selects Maps.
    command.add_option("PACKAGE", args.Package, "the package file")->required();
    command
        .add_option("DIR", args.Extract.Folder, "the folder to write into (created when missing)")
        ->required();
    command.add_option("NAME", args.Extract.Names,
                       "only these files, or the files below these folders; '*' and '?' match "
                       "within a name (default: all)");
    AddHuman(command, args);
}

// Has no JSON or size flag, as its output is the packed file's own bytes. The parser only sees the
// text of NAME; whether it selects exactly one file cannot be known before the package is read.
void DefineCat(CLI::App& command, Arguments& args) {
    command.add_option("PACKAGE", args.Package, "the package file")->required();
    command
        .add_option("NAME", args.Name,
                    "the packed file's name; '*' and '?' match within a name, and it must "
                    "select exactly one file")
        ->required();
}

void DefineCheck(CLI::App& command, Arguments& args) {
    command.add_option("GAME_FOLDER", args.Check.GameFolder, "the game folder")->required();
    // May be several words, which RunPackCheck joins with single spaces: "check G Iron Tide"
    // checks the campaign "Iron Tide" without quotes.
    command.add_option("NAME", args.Check.Name, "the campaign's name, as the packer takes it")
        ->required();
    // A callback in place of a plain binding, because it also records that the option was given.
    // That keeps an empty code, which is passed on to be checked, apart from no code at all. It
    // runs during parsing and holds args by reference.
    command.add_option_function<std::string>(
        "--code",
        [&args](const std::string& code) {
            args.Check.Code = code;
            args.Check.HasCode = true;
        },
        "the campaign's two-character code, checked as the packer checks it");
    // The campaign's version has a name of its own beside the tool's
    // --version; the earlier spelling still works, unlisted.
    const auto setVersion = [&args](const std::string& version) {
        args.Check.Version = version;
        args.Check.HasVersion = true;
    };
    command.add_option_function<std::string>("--campaign-version", setVersion,
                                             "the campaign's version text, checked as the packer "
                                             "checks it");
    // The empty group name is what keeps an option out of CLI11's help.
    command.add_option_function<std::string>("--version", setVersion)->group("");
    command.add_flag("--json", args.Check.Json, kJsonHelp);
    // An empty path means no page, as RunPackCheck tests for that. It does not depend on --json:
    // with both, the JSON document goes to the standard output and the page to the file.
    command.add_option("--html", args.Check.Html,
                       "also write the page of the package planned to this file");
    AddHuman(command, args);
}

void DefineReport(CLI::App& command, Arguments& args) {
    command.add_option("PACKAGE", args.Package, "the package file")->required();
    // Not required: without it ReportFile keeps the value it had and is handed to RunReport like
    // that.
    command.add_option("-o,--output", args.ReportFile,
                       "the HTML file to write, also over one that exists (default: the "
                       "package's name with .html for its extension, beside it, never over a "
                       "file)");
}

// Each command with the function that runs it on the arguments it takes.
constexpr Command kCommands[] = {
    {"info", "Show the header's fields, the checksum and the seal.", DefineInfo,
     [](const Arguments& args, Console& io) { return RunInfo(args.Package, args.AsJson, io); }},
    {"list", "List the packed files in file-table order.", DefineList,
     [](const Arguments& args, Console& io) { return RunList(args.Package, args.List, io); }},
    {"verify", "Check everything a reader relies on, and compare with the game folder.",
     DefineVerify,
     [](const Arguments& args, Console& io) { return RunVerify(args.Package, args.Verify, io); }},
    {"diff", "Compare two packages: the header, and the files added, removed and changed.",
     DefineDiff, [](const Arguments& args, Console& io) { return RunDiff(args.Diff, io); }},
    {"extract", "Write the packed files under a folder.", DefineExtract,
     [](const Arguments& args, Console& io) { return RunExtract(args.Package, args.Extract, io); }},
    {"cat", "Write one packed file's bytes to standard output.", DefineCat,
     [](const Arguments& args, Console& io) { return RunCat(args.Package, args.Name, io); }},
    {"check", "Check a campaign before it is packed: every problem, and the package planned.",
     DefineCheck, [](const Arguments& args, Console& io) { return RunCheck(args.Check, io); }},
    {"report", "Write a page that shows where the package's bytes go.", DefineReport,
     [](const Arguments& args, Console& io) {
         return RunReport(args.Package, args.ReportFile, io);
     }},
};

} // namespace

// The span points into a table that lasts as long as the program, so neither it nor the pointers
// from FindCommand go stale.
std::span<const Command> Commands() {
    return kCommands;
}

// Compares the whole name with its letter case: "list" finds its row, while "List" and "lis" give
// null. The caller has to test for null before using the result.
const Command* FindCommand(std::string_view name) {
    for (const Command& command : kCommands) {
        if (name == command.Name) {
            return &command;
        }
    }
    return nullptr;
}

} // namespace qdx
