// The command line of `tiffimport watch`.
#ifndef TOOLS_CLI_WATCH_OPTIONS_H
#define TOOLS_CLI_WATCH_OPTIONS_H

#include <optional>
#include <string>

#include "tools/cli/commands/command.h"
#include "tools/cli/commands/import_options.h"
#include "tools/cli/pages/page_selection.h"

namespace CLI {
class App;
}

namespace cli {

struct WatchOptions : CommandOptions {
    std::optional<std::string> modulePath;
    std::string inbox;                  // the folder watched
    std::string output;                 // -o DOC: every file appended to one document
    std::string outDir;                 // --out-dir DIR: each file into a new document of its own
    bool once = false;                  // import what is there, then exit
    bool keep = false;                  // leave imported files in INBOX, remembered, not in done/
    double settleSeconds = 2;           // unchanged this long before a file is taken
    std::optional<double> pollSeconds;  // look at INBOX this often, without the system's events
    unsigned jobs = 0;                  // --out-dir: files imported at once (0: not given, one)
    std::string report;                 // a JSON line per file
    ConversionFlags conversion;         // --convert, --no-convert, --strict
    unsigned waitSeconds = 0;           // for another writer of the document
    bool sync = true;
    std::optional<PageSelection> pages;  // none: page 1 of each file
    [[nodiscard]] std::optional<std::string> Check() const override;
};

void AddWatchOptions(CLI::App& command, WatchOptions& options);

// What is wrong with options that each parsed on its own, if anything.
[[nodiscard]] std::optional<std::string> CheckWatchOptions(const WatchOptions& options);

[[nodiscard]] int RunWatch(const WatchOptions& options);

}  // namespace cli

#endif
