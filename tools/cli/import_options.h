// The command line of `tiffimport import`.
#ifndef TOOLS_CLI_IMPORT_OPTIONS_H
#define TOOLS_CLI_IMPORT_OPTIONS_H

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tools/cli/page_selection.h"

namespace cli {

struct ImportOptions {
    std::optional<std::string> modulePath;
    bool append = false;
    bool force = false;
    std::string output;  // -o DOC: every source into one document
    std::string outDir;  // --out-dir DIR: each source into its own document
    unsigned jobs = 0;   // 0: one per processor
    std::optional<PageSelection> pages;  // --pages; none: page 1 of each source
    std::vector<std::string> sources;
    [[nodiscard]] bool Batch() const { return !outDir.empty(); }
};

struct ImportUsageError {
    std::string message;
};

[[nodiscard]] std::variant<ImportOptions, ImportUsageError> ParseImportOptions(std::vector<std::string> args);

}  // namespace cli

#endif
