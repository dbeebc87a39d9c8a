#include "tools/cli/commands/wait_option.h"

#include <CLI/CLI.hpp>

#include "tools/cli/commands/number_check.h"

namespace cli {

void AddWaitOption(CLI::App& c, unsigned& seconds, const char* description) {
    c.add_option("--wait", seconds, description)->option_text("SECONDS")->check(WholeNumberIn(0, MaxWaitSeconds));
}

}  // namespace cli
