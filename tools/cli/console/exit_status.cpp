/*
 * Turns failures and signals into a line on stderr and an exit status. Messages are written under
 * OutputLock, so those of several threads do not mix.
 */
#include "tools/cli/console/exit_status.h"

#include <csignal>
#include <cstdio>

#include "tools/cli/platform/platform.h"
#include "tools/cli/console/status_display.h"

namespace cli {

ExitStatus UsageError(const std::string& message, const std::string& command) {
    // The lock is not recursive, so calling PrintError from here would deadlock.
    std::lock_guard lock(OutputLock());
    const std::string help = command.empty() ? "tiffimport --help" : "tiffimport " + command + " --help";
    std::fprintf(stderr, "tiffimport: %s\nTry '%s' for more information.\n", message.c_str(), help.c_str());
    return ExitUsage;
}

namespace {

std::string SignalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
#if defined(SIGHUP)
    case SIGHUP: return "SIGHUP";
#endif
    default: return "signal " + std::to_string(signal);
    }
}

}  // namespace

bool Interrupted() { return platform::InterruptingSignal() != 0; }

int FailedOrInterrupted() {
    // Read once, so that the test and the status agree even if a signal arrives in between.
    const int signal = platform::InterruptingSignal();
    return signal != 0 ? ExitInterrupted(signal) : ExitFailure;
}

int StopForInterruption(const std::string& what) {
    // Call only after an interruption: signal 0 would give status 128.
    const int signal = platform::InterruptingSignal();
    std::fflush(stdout);
    PrintError("interrupted by " + SignalName(signal) + "; " + what);
    return ExitInterrupted(signal);
}

void PrintError(const std::string& message) {
    std::lock_guard lock(OutputLock());
    std::fprintf(stderr, "tiffimport: %s\n", message.c_str());
}

}  // namespace cli
