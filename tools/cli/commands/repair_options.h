// The command line of `tiffimport repair`.
#ifndef TOOLS_CLI_REPAIR_OPTIONS_H
#define TOOLS_CLI_REPAIR_OPTIONS_H

#include <string>

#include "tools/cli/program/wait_option.h"

namespace CLI {
class App;
}

namespace cli {

struct RepairOptions {
    std::string output;    // -o FIXED ("-": standard output)
    unsigned waitSeconds = DefaultReaderWaitSeconds;  // --wait
    std::string document;  // "-": standard input
};

void AddRepairOptions(CLI::App& command, RepairOptions& options);

}  // namespace cli

#endif
