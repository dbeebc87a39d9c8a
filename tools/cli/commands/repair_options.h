// The command line of `tiffimport repair`.
#ifndef TOOLS_CLI_REPAIR_OPTIONS_H
#define TOOLS_CLI_REPAIR_OPTIONS_H

#include <string>

#include "tools/cli/commands/command.h"
#include "tools/cli/commands/wait_option.h"

namespace CLI {
class App;
}

namespace cli {

struct RepairOptions : CommandOptions {
    std::string output;                               // -o FIXED ("-": standard output)
    unsigned waitSeconds = DefaultReaderWaitSeconds;  // --wait
    std::string document;                             // "-": standard input
    [[nodiscard]] std::string BinaryOutput() const override { return output; }
};

void AddRepairOptions(CLI::App& command, RepairOptions& options);

[[nodiscard]] int RunRepair(const RepairOptions& options);

}  // namespace cli

#endif
