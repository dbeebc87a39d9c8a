// The command line of `tiffimport repair`.
#ifndef TOOLS_CLI_REPAIR_OPTIONS_H
#define TOOLS_CLI_REPAIR_OPTIONS_H

#include <string>

namespace CLI {
class App;
}

namespace cli {

struct RepairOptions {
    std::string output;    // -o FIXED ("-": standard output)
    std::string document;  // "-": standard input
};

void AddRepairOptions(CLI::App& command, RepairOptions& options);

}  // namespace cli

#endif
