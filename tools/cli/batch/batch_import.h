// `tiffimport import --out-dir DIR [--jobs N] SOURCE...`: each source into a
// new document of its own, DIR/<stem>.vdoc, on N worker threads.
#ifndef TOOLS_CLI_BATCH_IMPORT_H
#define TOOLS_CLI_BATCH_IMPORT_H

#include <string>
#include <vector>

#include "tools/cli/pages/filter_module.h"
#include "tools/cli/commands/import_options.h"
#include "tools/cli/formats/import_report.h"

namespace cli {

// The document name of each source: <stem>.vdoc in folder, made distinct by
// -2, -3, ... where two sources share a stem.  With keepFolders the source's
// own folders go between (folder/a/b/<stem>.vdoc for a/b/<stem>.tif), so
// that a name depends on its source alone; a source with ".." in its path
// gets an empty name, as it would land outside folder.
enum class Naming { ByStem, KeepFolders };
[[nodiscard]] std::vector<std::string> DocumentNames(const std::vector<std::string>& sources, const std::string& folder,
                                                     Naming naming = Naming::ByStem);

[[nodiscard]] int ImportEachIntoItsOwnDocument(const ImportOptions& options, const FilterModule& filter,
                                               ImportReport& report);

}  // namespace cli

#endif
