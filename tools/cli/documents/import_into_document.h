// The import of `tiffimport import -o DOC SOURCE...` for a caller that has
// already read its options and loaded the filter (the watch, one file at a
// time): takes and releases the document's writer lock, rolls back what a
// crashed writer left, appends under the rollback journal or creates the
// document whole, and reports each source's outcome to report.
#ifndef TOOLS_CLI_IMPORT_INTO_DOCUMENT_H
#define TOOLS_CLI_IMPORT_INTO_DOCUMENT_H

#include "tools/cli/pages/filter_module.h"
#include "tools/cli/commands/import_options.h"
#include "tools/cli/formats/import_report.h"

namespace cli {

// The exit status of the command.
[[nodiscard]] int ImportIntoOneDocument(const ImportOptions& options, const FilterModule& filter, ImportReport& report);

}  // namespace cli

#endif
