// --wait SECONDS, as every command that opens a document takes it: how long
// to wait for a lock that another process holds.
#ifndef TOOLS_CLI_WAIT_OPTION_H
#define TOOLS_CLI_WAIT_OPTION_H

namespace CLI {
class App;
}

namespace cli {

inline constexpr unsigned MaxWaitSeconds = 86400;
// Readers (list, render, repair) wait this long unless told otherwise: an
// append under way ends in seconds, and a lock held longer is someone
// else's, reported rather than waited on for ever.
inline constexpr unsigned DefaultReaderWaitSeconds = 60;

void AddWaitOption(CLI::App& command, unsigned& seconds, const char* description);

}  // namespace cli

#endif
