// Outputs the program refuses to write, with or without --force: anything
// but a regular file or a new name, and a file that is also one of the
// command's inputs (the same file, through any link or name).
#ifndef TOOLS_CLI_OUTPUT_CHECKS_H
#define TOOLS_CLI_OUTPUT_CHECKS_H

#include <optional>
#include <string>
#include <vector>

namespace cli {

// Why output must not be written; none if it may.
[[nodiscard]] std::optional<std::string> RefuseOutput(const std::string& output, const std::vector<std::string>& inputs);

}  // namespace cli

#endif
