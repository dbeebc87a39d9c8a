#include "tools/cli/commands/info_options.h"

#include <CLI/CLI.hpp>

namespace cli {

void AddInfoOptions(CLI::App& c, InfoOptions& o) {
    c.add_flag("--json", o.json, "list the pages as one JSON document");
    c.add_option("--module", o.modulePath, "the filter module that judges each page")->option_text("PATH");
    c.add_option("SOURCE", o.sources, "the TIFF files to look at")->option_text(" ")->required();
}

}  // namespace cli
