// The program's commands; each takes the arguments after its name and
// returns the exit status.
#ifndef TOOLS_CLI_COMMANDS_H
#define TOOLS_CLI_COMMANDS_H

#include <string>
#include <vector>

namespace cli {

[[nodiscard]] int RunImport(std::vector<std::string> args);
[[nodiscard]] int RunList(std::vector<std::string> args);
[[nodiscard]] int RunRender(std::vector<std::string> args);
[[nodiscard]] int RunInfo(std::vector<std::string> args);

// The --help text.
[[nodiscard]] const char* HelpText();

}  // namespace cli

#endif
