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

// Whether SIGINT, SIGTERM or SIGHUP came (see platform::CatchInterruptions).
[[nodiscard]] bool Interrupted();
// ExitInterrupted after an interruption, else ExitFailure: the status of a
// command that stopped on a failure it has said.
[[nodiscard]] int FailedOrInterrupted();
// Says that the command stopped ("tiffimport: interrupted by SIGINT; " and
// what), and returns ExitInterrupted of the signal.  The command's
// temporary files go with their guards as it returns.
[[nodiscard]] int StopForInterruption(const std::string& what);

// Prints "tiffimport: message" and the hint to --help (of the command, when
// one is named) on stderr.
[[nodiscard]] ExitStatus UsageError(const std::string& message, const std::string& command = {});

// Prints "tiffimport: message" on stderr.
void PrintError(const std::string& message);

}  // namespace cli

#endif
