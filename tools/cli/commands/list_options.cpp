#include "tools/cli/commands/list_options.h"

#include <CLI/CLI.hpp>

namespace cli {

void AddListOptions(CLI::App& c, ListOptions& o) {
    c.add_flag("--json", o.json, "list the document as one JSON document");
    AddWaitOption(c, o.waitSeconds, "wait up to SECONDS (default 60) for another process that holds the document");
    c.add_option("DOC", o.document, "the document to list (- for standard input)")
        ->option_text(" ")
        ->required();
}

}  // namespace cli
