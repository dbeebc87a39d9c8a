/*
 * Binds --wait to the caller's variable, which keeps its own default when the option is absent.
 */
#include "tools/cli/commands/wait_option.h"

#include <CLI/CLI.hpp>

#include "tools/cli/commands/number_check.h"

namespace cli {

void AddWaitOption(CLI::App& command, unsigned& seconds, const char* description) {
    command.add_option("--wait", seconds, description)->option_text("SECONDS")->check(WholeNumberIn(0, MaxWaitSeconds));
}

}  // namespace cli
