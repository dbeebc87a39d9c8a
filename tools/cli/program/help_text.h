// The words of the program's --help around its options and commands.
#ifndef TOOLS_CLI_HELP_TEXT_H
#define TOOLS_CLI_HELP_TEXT_H

#include <string>

namespace cli {

[[nodiscard]] std::string ProgramDescription();
[[nodiscard]] std::string ProgramFooter();

}  // namespace cli

#endif
