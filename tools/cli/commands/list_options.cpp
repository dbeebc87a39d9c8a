/*
 * Ties the list command line to RunList. AddListOptions binds the flags and the argument to fields
 * of a ListOptions, which CLI11 fills while it parses, so that object must outlive the parse.
 * ListCommandLine returns the options behind their base type, and ListCommand passes them on to
 * RunList as ListOptions again.
 */
#include "tools/cli/commands/list_options.h"

#include <CLI/CLI.hpp>

namespace cli {

namespace {

std::string ListDescription() {
    return "Lists the records of DOC (offset, name, length) and, per image, its\n"
           "size, format fields, colours and bands with their CRC-32 check.\n"
           "Damage is shown at the top, in the image where it is found, and on\n"
           "standard error; the exit status is then 1.";
}

}  // namespace

void AddListOptions(CLI::App& c, ListOptions& o) {
    c.description(ListDescription());
    c.add_flag("--json", o.json, "list the document as one JSON document");
    AddWaitOption(c, o.waitSeconds, "wait up to SECONDS (default 60) for another process that holds the document");
    c.add_option("DOC", o.document, "the document to list (- for standard input)")->option_text(" ")->required();
}

std::unique_ptr<CommandOptions> ListCommandLine(CLI::App& command) {
    return OptionsOn<ListOptions, AddListOptions>(command);
}

int ListCommand(const CommandOptions& options) { return RunOn<ListOptions, RunList>(options); }

}  // namespace cli
