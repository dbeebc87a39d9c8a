// The command line: the program's options and commands, read with CLI11 in
// the POSIX and GNU manner (bundled short options "-fo DOC", attached values
// "-j4" and "-oFILE", "--name=value", "--" ending the options), and the
// command it names, run.
#ifndef TOOLS_CLI_ARGUMENTS_H
#define TOOLS_CLI_ARGUMENTS_H

#include <span>

#include "tools/cli/commands/command.h"

namespace cli {

// Reads the command line, runs the command and returns the exit status.
[[nodiscard]] int RunCommandLine(int argc, const char* const* argv);

// The same with the commands of `table` (program/command_table.h, or, for
// a fuzz target that reads command lines without running them, its own
// rows), without the program's handling of signals and temporary files.
[[nodiscard]] int RunCommandLine(int argc, const char* const* argv, std::span<const Command> table);

}  // namespace cli

#endif
