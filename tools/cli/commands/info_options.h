// The command line of `tiffimport info`.
#ifndef TOOLS_CLI_INFO_OPTIONS_H
#define TOOLS_CLI_INFO_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "tools/cli/commands/command.h"

namespace CLI {
class App;
}

namespace cli {

struct InfoOptions : CommandOptions {
    bool json = false;
    // Without a value when --module is not given.
    std::optional<std::string> modulePath;
    std::vector<std::string> sources;
};

void AddInfoOptions(CLI::App& command, InfoOptions& options);

// Succeeds only when each source was listed; a page the filter refuses does not by itself make it
// fail.
[[nodiscard]] int RunInfo(const InfoOptions& options);

}  // namespace cli

#endif
