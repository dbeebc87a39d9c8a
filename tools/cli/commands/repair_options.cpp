/*
 * Describes the repair command's arguments to CLI11 and ties them to RunRepair. The parser writes
 * straight into the fields of a RepairOptions, so that object must outlive the parse.
 */
#include "tools/cli/commands/repair_options.h"

#include <CLI/CLI.hpp>

namespace cli {

namespace {

std::string RepairDescription() {
    return "Copies the longest run of consecutive complete images of the damaged\n"
           "document DOC into the new document FIXED (-o FIXED), and says what it\n"
           "dropped.  DOC is not changed; FIXED must not exist yet.";
}

}  // namespace

void AddRepairOptions(CLI::App& c, RepairOptions& o) {
    c.description(RepairDescription());
    c.add_option("-o,--output", o.output, "the new document to write (- for standard output)")
        ->option_text("FIXED")
        ->required();
    // The 60 in this help text is typed by hand; it must change together with
    // DefaultReaderWaitSeconds, which supplies the real default.
    AddWaitOption(c, o.waitSeconds, "wait up to SECONDS (default 60) for another process that holds the document");
    c.add_option("DOC", o.document, "the damaged document (- for standard input)")->option_text(" ")->required();
}

std::unique_ptr<CommandOptions> RepairCommandLine(CLI::App& command) {
    return OptionsOn<RepairOptions, AddRepairOptions>(command);
}

int RepairCommand(const CommandOptions& options) { return RunOn<RepairOptions, RunRepair>(options); }

}  // namespace cli
