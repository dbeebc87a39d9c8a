// The command line: the program's options and commands, read with CLI11 in
// the POSIX and GNU manner (bundled short options "-fo DOC", attached values
// "-j4" and "-oFILE", "--name=value", "--" ending the options), and the
// command it names, run.
#ifndef TOOLS_CLI_ARGUMENTS_H
#define TOOLS_CLI_ARGUMENTS_H

namespace cli {

// Reads the command line, runs the command and returns the exit status.
[[nodiscard]] int RunCommandLine(int argc, const char* const* argv);

}  // namespace cli

#endif
