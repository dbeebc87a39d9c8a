#include "tools/cli/commands/repair_options.h"

#include <CLI/CLI.hpp>

namespace cli {

void AddRepairOptions(CLI::App& c, RepairOptions& o) {
    c.add_option("-o,--output", o.output, "the new document to write (- for standard output)")
        ->option_text("FIXED")
        ->required();
    AddWaitOption(c, o.waitSeconds, "wait up to SECONDS (default 60) for another process that holds the document");
    c.add_option("DOC", o.document, "the damaged document (- for standard input)")->option_text(" ")->required();
}

}  // namespace cli
