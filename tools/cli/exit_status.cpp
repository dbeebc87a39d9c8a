/*
 * Prints errors on stderr, holding the output lock for the whole message so that output under the
 * same lock cannot split it; UsageError also returns ExitUsage for its caller to pass on.
 */
#include "tools/cli/exit_status.h"

#include <cstdio>

#include "tools/cli/status_display.h"

namespace cli {

ExitStatus UsageError(const std::string& message, const std::string& command) {
    std::lock_guard lock(OutputLock());
    const std::string help = command.empty() ? "tiffimport --help" : "tiffimport " + command + " --help";
    std::fprintf(stderr, "tiffimport: %s\nTry '%s' for more information.\n", message.c_str(), help.c_str());
    return ExitUsage;
}

void PrintError(const std::string& message) {
    std::lock_guard lock(OutputLock());
    std::fprintf(stderr, "tiffimport: %s\n", message.c_str());
}

}  // namespace cli
