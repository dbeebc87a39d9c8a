// The program's commands, one row each (see commands/command.h): the
// program's --help, its dispatch and its hints come from this table.
#ifndef TOOLS_CLI_COMMAND_TABLE_H
#define TOOLS_CLI_COMMAND_TABLE_H

#include <span>

#include "tools/cli/commands/command.h"

namespace cli {

[[nodiscard]] std::span<const Command> Commands();

}  // namespace cli

#endif
