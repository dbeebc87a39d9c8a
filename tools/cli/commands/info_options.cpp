/*
 * Declares the options of the page listing on a CLI11 command, binds them to an InfoOptions and
 * passes the filled object on to RunInfo.
 */
#include "tools/cli/commands/info_options.h"

#include <CLI/CLI.hpp>

namespace cli {

namespace {

std::string InfoDescription() {
    return "Lists every page of each TIFF file (size, bits, samples, photometric\n"
           "interpretation, compression, fill order, strips or tiles) and what\n"
           "importing it would do, as the filter decides on a scratch document:\n"
           "imports as it is, imports through libtiff (and why), or refused.";
}

}  // namespace

void AddInfoOptions(CLI::App& command, InfoOptions& options) {
    command.description(InfoDescription());
    command.add_flag("--json", options.json, "list the pages as one JSON document");
    command.add_option("--module", options.modulePath, "the filter module that judges each page")->option_text("PATH");
    // Marked as required, so CLI11 itself refuses a command line without a file and RunInfo's loop
    // has at least one source to list.
    command.add_option("SOURCE", options.sources, "the TIFF files to look at")->option_text(" ")->required();
}

std::unique_ptr<CommandOptions> InfoCommandLine(CLI::App& command) {
    return OptionsOn<InfoOptions, AddInfoOptions>(command);
}

int InfoCommand(const CommandOptions& options) { return RunOn<InfoOptions, RunInfo>(options); }

}  // namespace cli
