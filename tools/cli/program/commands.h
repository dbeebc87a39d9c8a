// The program's commands; each takes its parsed options and returns the
// exit status.
#ifndef TOOLS_CLI_COMMANDS_H
#define TOOLS_CLI_COMMANDS_H

#include <string>

namespace cli {

struct ImportOptions;
struct ListOptions;
struct RenderOptions;
struct InfoOptions;
struct RepairOptions;
struct WatchOptions;

[[nodiscard]] int RunImport(const ImportOptions& options);
[[nodiscard]] int RunList(const ListOptions& options);
[[nodiscard]] int RunRender(const RenderOptions& options);
[[nodiscard]] int RunInfo(const InfoOptions& options);
[[nodiscard]] int RunRepair(const RepairOptions& options);
[[nodiscard]] int RunWatch(const WatchOptions& options);

// The words of --help around the options, which CLI11 lists itself.
[[nodiscard]] std::string ProgramDescription();
[[nodiscard]] std::string ProgramFooter();
// One line per command in the program's --help, the longer words in the
// command's own.
[[nodiscard]] std::string ImportSummary();
[[nodiscard]] std::string ListSummary();
[[nodiscard]] std::string RenderSummary();
[[nodiscard]] std::string InfoSummary();
[[nodiscard]] std::string RepairSummary();
[[nodiscard]] std::string WatchSummary();
[[nodiscard]] std::string ImportDescription();
[[nodiscard]] std::string ImportFooter();
[[nodiscard]] std::string ListDescription();
[[nodiscard]] std::string RenderDescription();
[[nodiscard]] std::string InfoDescription();
[[nodiscard]] std::string RepairDescription();
[[nodiscard]] std::string WatchDescription();

}  // namespace cli

#endif
