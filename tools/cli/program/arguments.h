// The command line: the program's options and commands, read with CLI11 in
// the POSIX and GNU manner (bundled short options "-fo DOC", attached values
// "-j4" and "-oFILE", "--name=value", "--" ending the options), and the
// command it names, run.
#ifndef TOOLS_CLI_ARGUMENTS_H
#define TOOLS_CLI_ARGUMENTS_H

namespace cli {

struct ImportOptions;
struct ListOptions;
struct RenderOptions;
struct InfoOptions;
struct RepairOptions;
struct WatchOptions;

// Reads the command line, runs the command and returns the exit status.
[[nodiscard]] int RunCommandLine(int argc, const char* const* argv);

// What each command runs: the program's own (commands.h), or, for a fuzz
// target that reads command lines without running them, its own.
struct CommandSet {
    int (*import)(const ImportOptions&);
    int (*list)(const ListOptions&);
    int (*render)(const RenderOptions&);
    int (*info)(const InfoOptions&);
    int (*repair)(const RepairOptions&);
    int (*watch)(const WatchOptions&);
};
[[nodiscard]] int RunCommandLine(int argc, const char* const* argv, const CommandSet& commands);

}  // namespace cli

#endif
