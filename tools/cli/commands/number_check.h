// Checks of numeric options that say what is wrong in the program's words
// ("--jobs: 'abc' is not a number", "--jobs: '0' is not between 1 and 256").
#ifndef TOOLS_CLI_NUMBER_CHECK_H
#define TOOLS_CLI_NUMBER_CHECK_H

#include <CLI/CLI.hpp>

#include <cstdint>

namespace cli {

[[nodiscard]] CLI::Validator WholeNumberIn(uint64_t min, uint64_t max);
[[nodiscard]] CLI::Validator NumberIn(double min, double max);

}  // namespace cli

#endif
