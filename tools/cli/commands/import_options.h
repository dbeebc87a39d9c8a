// The command line of `tiffimport import`.
#ifndef TOOLS_CLI_IMPORT_OPTIONS_H
#define TOOLS_CLI_IMPORT_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "tools/cli/commands/command.h"
#include "tools/cli/pages/page_selection.h"

namespace CLI {
class App;
}

namespace cli {

class OwnBytesRecord;

// --convert, --no-convert and --strict as the command line gave them; the
// import and the watch share them.
struct ConversionFlags {
    bool asked = false;    // --convert (the default where the build can)
    bool refused = false;  // --no-convert: the filter's own verdict
    bool strict = false;   // --strict: refuse pages libtiff decodes only with warnings
    // Whether pages the filter refuses go through libtiff.
    [[nodiscard]] bool Converts() const;
};

struct ImportOptions : CommandOptions {
    std::optional<std::string> modulePath;
    bool append = false;
    bool create = false;  // with append: create DOC when it is missing
    bool force = false;
    std::string output;         // -o DOC: every source into one document ("-": standard output)
    std::string outDir;         // --out-dir DIR: each source into its own document
    bool keepFolders = false;   // DIR/<source's folders>/<stem>.vdoc
    bool skipExisting = false;  // with --out-dir: leave a source whose document exists
    unsigned jobs = 0;          // 0: one per processor
    std::string filesFrom;      // more sources, one a line ("-": standard input)
    bool nulSeparated = false;  // the list's names end in NUL, not newline
    std::string report;         // a JSON line per source ("-": standard output)
    ConversionFlags conversion;
    unsigned waitSeconds = 0;  // --wait: how long to wait for another writer
    bool sync = true;          // --no-sync: no fsync of documents and journals
    std::vector<std::string> sources;
    std::optional<PageSelection> pages;  // --pages; none: page 1 of each source
    // A new document is put in place only when every source was imported
    // whole, with nothing to say about it (the watch, which sends a file
    // that imported only in part to failed/); else its writer drops it.
    bool wholeOnly = false;
    // Told which bytes of the document are the import's own (the watch's
    // record), under the writer lock; none for the command line.
    OwnBytesRecord* ownBytes = nullptr;
    [[nodiscard]] bool Batch() const { return !outDir.empty(); }
    [[nodiscard]] bool WritesToStandardOutput() const { return output == "-" || report == "-"; }
    [[nodiscard]] std::optional<std::string> Check() const override;
    [[nodiscard]] std::string BinaryOutput() const override { return output; }
    [[nodiscard]] bool StandardOutputIsData() const override { return WritesToStandardOutput(); }
};

// Declares the import command's options, read into options.
void AddImportOptions(CLI::App& command, ImportOptions& options);

// --pages, --convert, --no-convert, --strict, --wait and --no-sync, which
// the watch shares.
void AddPageAndWriteOptions(CLI::App& command, std::optional<PageSelection>& pages, ConversionFlags& conversion,
                            unsigned& waitSeconds, bool& sync);

// -j/--jobs N, 1 to 256, for import --out-dir and the watch.
void AddJobsOption(CLI::App& command, unsigned& jobs, const std::string& description);

// What is wrong with the conversion flags, if anything.
[[nodiscard]] std::optional<std::string> CheckConversionFlags(const ConversionFlags& conversion);

// What is wrong with options that each parsed on its own, if anything.
[[nodiscard]] std::optional<std::string> CheckImportOptions(const ImportOptions& options);

[[nodiscard]] int RunImport(const ImportOptions& options);

}  // namespace cli

#endif
