/*
 * Gives a command a --wait option whose range is checked during parsing.
 */
#include "tools/cli/program/wait_option.h"

#include <CLI/CLI.hpp>

namespace cli {

// CLI11 keeps a reference to `seconds`, so it must outlive the parse.
void AddWaitOption(CLI::App& c, unsigned& seconds, const char* description) {
    c.add_option("--wait", seconds, description)->option_text("SECONDS")->check(CLI::Range(0u, MaxWaitSeconds));
}

}  // namespace cli
