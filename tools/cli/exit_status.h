// Exit statuses of every command, and how usage errors are reported.
#ifndef TOOLS_CLI_EXIT_STATUS_H
#define TOOLS_CLI_EXIT_STATUS_H

#include <string>

namespace cli {

enum ExitStatus : int {
    ExitSuccess = 0,  // everything asked for was done
    ExitFailure = 1,  // a file failed (import refused, document damaged, ...)
    ExitUsage = 2,    // the command line is wrong; nothing was done
};

// The exit status of a command stopped by signal: 128 + its number, as a
// shell reports a program the signal ended (130 for SIGINT).
[[nodiscard]] constexpr int ExitInterrupted(int signal) { return 128 + signal; }

// Prints "tiffimport: message" and the hint to --help on stderr.
[[nodiscard]] ExitStatus UsageError(const std::string& message);

// Prints "tiffimport: message" on stderr.
void PrintError(const std::string& message);

}  // namespace cli

#endif
