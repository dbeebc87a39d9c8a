// The command line of `tiffimport list`.
#ifndef TOOLS_CLI_LIST_OPTIONS_H
#define TOOLS_CLI_LIST_OPTIONS_H

#include <string>

#include "tools/cli/commands/command.h"
#include "tools/cli/commands/wait_option.h"

namespace CLI {
class App;
}

namespace cli {

struct ListOptions : CommandOptions {
    bool json = false;
    unsigned waitSeconds = DefaultReaderWaitSeconds;  // --wait
    std::string document;                             // "-": standard input
};

void AddListOptions(CLI::App& command, ListOptions& options);

[[nodiscard]] int RunList(const ListOptions& options);

}  // namespace cli

#endif
