#include "qdx/cli/CommandTable.h"

#include "qdx/cli/CatCommand.h"
#include "qdx/cli/ExtractCommand.h"
#include "qdx/cli/InfoCommand.h"
#include "qdx/cli/ListCommand.h"
#include "qdx/cli/VerifyCommand.h"

namespace qdx {

namespace {

constexpr Command kCommands[] = {
    {"info", "Show the header's fields, the checksum and the seal.", DefineInfo, RunInfo},
    {"list", "List the packed files in file-table order.", DefineList, RunList},
    {"verify", "Check everything a reader relies on, and compare with the game folder.",
     DefineVerify, RunVerify},
    {"extract", "Write the packed files under a folder.", DefineExtract, RunExtract},
    {"cat", "Write one packed file's bytes to standard output.", DefineCat, RunCat},
};

} // namespace

std::span<const Command> Commands() {
    return kCommands;
}

const Command* FindCommand(std::string_view name) {
    for (const Command& command : kCommands) {
        if (name == command.Name) {
            return &command;
        }
    }
    return nullptr;
}

} // namespace qdx
