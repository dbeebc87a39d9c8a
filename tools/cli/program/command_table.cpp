// The program's commands, in the order its --help lists them.  A command is
// one file in commands/ defining the two functions of its row, and the row
// here (with their declarations beside it).
#include "tools/cli/program/command_table.h"

namespace cli {

std::unique_ptr<CommandOptions> ImportCommandLine(CLI::App& command);
int ImportCommand(const CommandOptions& options);
std::unique_ptr<CommandOptions> ListCommandLine(CLI::App& command);
int ListCommand(const CommandOptions& options);
std::unique_ptr<CommandOptions> RenderCommandLine(CLI::App& command);
int RenderCommand(const CommandOptions& options);
std::unique_ptr<CommandOptions> InfoCommandLine(CLI::App& command);
int InfoCommand(const CommandOptions& options);
std::unique_ptr<CommandOptions> RepairCommandLine(CLI::App& command);
int RepairCommand(const CommandOptions& options);
std::unique_ptr<CommandOptions> WatchCommandLine(CLI::App& command);
int WatchCommand(const CommandOptions& options);

namespace {

constexpr Command table[] = {
    {"import", "import TIFF files into a document, or each into its own", ImportCommandLine, ImportCommand},
    {"list", "list the records and images of a document", ListCommandLine, ListCommand},
    {"render", "write one image of a document as PNG", RenderCommandLine, RenderCommand},
    {"info", "list the pages of TIFF files and what importing each would do", InfoCommandLine, InfoCommand},
    {"repair", "copy what a damaged document still holds into a new one", RepairCommandLine, RepairCommand},
    {"watch", "import every TIFF file that appears in a folder, once", WatchCommandLine, WatchCommand},
};

}  // namespace

std::span<const Command> Commands() { return table; }

}  // namespace cli
