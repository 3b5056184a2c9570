// The commands of Olvex_qdx, in the order the usage lists them.
#pragma once

#include "qdx/cli/Command.h"

#include <span>
#include <string_view>

namespace qdx {

std::span<const Command> Commands();

// The command of that name; null when there is none.
const Command* FindCommand(std::string_view name);

} // namespace qdx
