// The commands of Olvex_qdx as the command line knows them, in the order the
// usage lists them: each one's name, its line in the usage, the arguments
// it takes and the function that runs it. Each command prints its results on
// the console's Out, what stops it on Err (as "Olvex_qdx: ..."), and returns
// an ExitStatus.
#pragma once

#include "qdx/check/PackCheck.h"
#include "qdx/common/Console.h"
#include "qdx/diff/DiffCommand.h"
#include "qdx/extract/Extractor.h"
#include "qdx/inspect/ListCommand.h"
#include "qdx/verify/Verify.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace qdx {

// Everything the command line gives; each command fills and reads the
// fields it takes.
struct Arguments {
    std::string Package;
    bool AsJson = false;    // info: one JSON document instead of the text
    std::string ReportFile; // report's -o
    ListOptions List;
    VerifyOptions Verify;
    DiffOptions Diff;
    ExtractOptions Extract;
    std::string Name; // cat's packed file
    PackCheckOptions Check;
    bool HumanSizes = false; // --human, before the command or in it
};

// The help of --human, which the tool and each command that shows sizes
// take.
extern const char* const kHumanHelp;

struct Command {
    const char* Name;
    const char* Summary;
    // Adds the command's options and positionals to its subcommand; the
    // parse stores them in args.
    void (*Define)(CLI::App& command, Arguments& args);
    int (*Run)(const Arguments& args, Console& io);
};

std::span<const Command> Commands();

// The command of that name; null when there is none.
const Command* FindCommand(std::string_view name);

} // namespace qdx
