/*
 * Declares the import command's options on a CLI11 command, reads them into one ImportOptions and
 * refuses combinations that contradict each other. AddImportOptions binds each option to a field
 * and takes the page, conversion, wait and sync options from AddPageAndWriteOptions; a value that
 * is wrong by itself is refused while parsing. Combinations are judged afterwards through Check,
 * which ends in CheckBatch with --out-dir and in CheckOneDocument without it. These checks return
 * the first complaint as text, or nothing. CLI11 writes the bound fields during parsing, so the
 * options object has to outlive it.
 */
#include "tools/cli/commands/import_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "tools/cli/commands/number_check.h"
#include "tools/cli/pages/page_conversion.h"
#include "tools/cli/commands/wait_option.h"

namespace cli {
namespace {

std::string ImportDescription() {
    return "Imports TIFF files, in order, into the document DOC (-o DOC), or each\n"
           "into a new document of its own in DIR (--out-dir DIR).  The first\n"
           "successful import creates DOC; the rest are appended to it.  A failed\n"
           "import leaves DOC exactly as it was before that import.  One process at\n"
           "a time writes a document; interrupted, the import keeps the images done\n"
           "and undoes the one under way.";
}

// The defaults told here are set elsewhere (page 1, conversion on), so a changed default has to be
// changed in this text too.
std::string ImportFooter() {
    return "With --out-dir, SOURCE becomes DIR/<name>.vdoc, <name> being its file\n"
           "name without the extension (<name>-2.vdoc, ... where two sources share one).\n"
           "With --keep-folders the source's own folders are kept under DIR instead,\n"
           "so that a name depends on nothing but its source.\n"
           "\n"
           "Without --pages only page 1 of a multi-page file is imported; --pages all\n"
           "or --pages 1,3-5 imports those pages as successive images, in that order.\n"
           "\n"
           "A page the filter refuses for its compression or layout (LZW, JPEG, tiles,\n"
           "16 bits, BigTIFF, ...) is converted through libtiff and imported, where\n"
           "this program was built with libtiff; -v names each such page and why, and\n"
           "a page libtiff decodes only with a warning is imported with a line naming\n"
           "the warning (--strict refuses it).  --no-convert leaves the filter's verdict.";
}

// More workers than this only add contention on the disk; the bound also
// keeps a mistyped number from starting thousands of threads.
constexpr unsigned MaxJobs = 256;
// A day: longer is surely a mistyped number.

size_t CountStandardInput(const ImportOptions& options) {
    // Counts each use of "-" as an input, whether as a SOURCE or as the list: sources "-" and
    // "a.tif" with -T - give 2, which CheckImportOptions refuses.
    return static_cast<size_t>(std::count(options.sources.begin(), options.sources.end(), "-")) +
           (options.filesFrom == "-" ? 1 : 0);
}

// Reached only when outDir is set. --jobs, --keep-folders and --report - need no test here, as
// they go with --out-dir.
std::optional<std::string> CheckBatch(const ImportOptions& options) {
    if (!options.output.empty()) return "give either -o DOC or --out-dir DIR, not both";
    if (options.append) return "--append adds to one document; it does not go with --out-dir";
    if (options.skipExisting && options.force) return "--skip-existing and --force contradict each other";
    return std::nullopt;
}

// The missing document is tested first, so "--jobs 4 a.tif" is told to name a document before it
// is told about --jobs.
std::optional<std::string> CheckOneDocument(const ImportOptions& options) {
    if (options.output.empty()) return "no document given; use -o DOC (or --out-dir DIR)";
    // 0 stands for "not given": AddJobsOption accepts no number below 1, so another value can only
    // come from the command line.
    if (options.jobs != 0) return "--jobs goes with --out-dir DIR";
    if (options.keepFolders) return "--keep-folders goes with --out-dir DIR";
    if (options.skipExisting) return "--skip-existing goes with --out-dir DIR";
    if (options.append && options.force) return "--append and --force contradict each other";
    if (options.output == "-" && options.append) return "--append needs a document file, not standard output";
    // The document's bytes and the JSON lines would be mixed in one stream. With --out-dir this
    // cannot happen, since output is empty there.
    if (options.output == "-" && options.report == "-") return "-o - and --report - cannot both use standard output";
    return std::nullopt;
}

}  // namespace

// The flag asked plays no part: conversion is on unless refused, and --convert cannot turn it on
// in a build that lacks it.
bool ConversionFlags::Converts() const { return !refused && ConversionAvailable(); }

void AddPageAndWriteOptions(CLI::App& c, std::optional<PageSelection>& pages, ConversionFlags& conversion,
                            unsigned& waitSeconds, bool& sync) {
    // CLI11 runs the check before the callback, so the callback meets only text that parses.
    // Without the check, a mistyped list would leave pages empty, which stands for page 1, and the
    // import would quietly take the wrong pages.
    c.add_option_function<std::string>(
         "--pages", [&pages](const std::string& text) { pages = ParsePageSelection(text); },
         "the pages of each multi-page file to import, in that order (default: page 1)")
        ->option_text("all|N,M-K,L-")
        ->check([](const std::string& text) {
            // For CLI11 an empty string means the value is good; other text is the complaint shown
            // to the user.
            return ParsePageSelection(text)
                       ? std::string()
                       : "needs 'all' or page numbers like 1,3-5 or 2- (65535 pages at most), not '" + text + "'";
        });
    c.add_flag("--convert", conversion.asked,
               "convert pages the filter refuses for their compression or layout through libtiff (the default)");
    c.add_flag("--no-convert", conversion.refused,
               "leave pages the filter refuses refused, with the filter's own message");
    c.add_flag("--strict", conversion.strict,
               "refuse pages that libtiff decodes only with a warning (a damaged fax line)");
    AddWaitOption(c, waitSeconds, "wait up to SECONDS for another process writing the document");
    // The callback runs only when the flag is given, so otherwise sync keeps the value the caller
    // set, true in ImportOptions.
    c.add_flag(
        "--no-sync", [&sync](std::int64_t) { sync = false; },
        "do not wait for documents to reach the disk (faster; a power cut may lose the last images)");
}

void AddJobsOption(CLI::App& command, unsigned& jobs, const std::string& description) {
    command.add_option("-j,--jobs", jobs, description)->option_text("N")->check(WholeNumberIn(1, MaxJobs));
}

void AddImportOptions(CLI::App& command, ImportOptions& options) {
    command.description(ImportDescription());
    command.footer(ImportFooter());
    command.add_option("-o,--output", options.output, "the document to write (- for standard output)")
        ->option_text("DOC");
    command.add_flag("-a,--append", options.append, "add to the existing document DOC");
    command.add_flag("--create", options.create, "with --append: create DOC when it does not exist");
    command.add_flag("-f,--force", options.force, "replace an existing document, once an image has been imported");
    // Batch() tells the two modes apart by whether outDir is empty. An empty DIR, as from an unset
    // shell variable, would therefore pass for no --out-dir at all, so it is refused here.
    command.add_option("--out-dir", options.outDir, "import each source into its own new document in DIR")
        ->option_text("DIR")
        ->check([](const std::string& dir) { return dir.empty() ? std::string("needs a folder") : std::string(); });
    command.add_flag("--keep-folders", options.keepFolders, "with --out-dir: keep each source's folders under DIR");
    command.add_flag("--skip-existing", options.skipExisting,
                     "with --out-dir: leave out sources whose document exists");
    AddJobsOption(command, options.jobs, "with --out-dir: import on N threads (default: one per processor)");
    command
        .add_option("-T,--files-from", options.filesFrom,
                    "also import the files named in LIST, one a line (- for standard input)")
        ->option_text("LIST");
    command.add_flag("-0,--null", options.nulSeparated,
                     "the names in LIST end in a NUL byte, as find -print0 writes them");
    command.add_option("--report", options.report, "append a JSON line per source to FILE (- for standard output)")
        ->option_text("FILE");
    AddPageAndWriteOptions(command, options.pages, options.conversion, options.waitSeconds, options.sync);
    command.add_option("--module", options.modulePath, "the filter module to load")->option_text("PATH");
    // Not marked as required, because --files-from alone may supply the sources;
    // CheckImportOptions refuses the command when both are missing.
    command.add_option("SOURCE", options.sources, "the TIFF files to import (- for standard input)")->option_text(" ");
}

std::optional<std::string> CheckConversionFlags(const ConversionFlags& conversion) {
    if (conversion.asked && conversion.refused) return "--convert and --no-convert contradict each other";
    return std::nullopt;
}

// Tests what holds for both modes first, then leaves the rest to the check of the mode chosen. The
// first complaint wins, so the order decides which message a command line with several mistakes
// gets.
std::optional<std::string> CheckImportOptions(const ImportOptions& options) {
    if (options.sources.empty() && options.filesFrom.empty()) return "no TIFF file given";
    if (CountStandardInput(options) > 1) return "standard input (-) can be read only once";
    if (options.nulSeparated && options.filesFrom.empty()) return "-0 goes with --files-from LIST";
    if (options.create && !options.append)
        return "--create goes with --append (without --append DOC is created anyway)";
    if (auto wrong = CheckConversionFlags(options.conversion)) return wrong;
    return options.Batch() ? CheckBatch(options) : CheckOneDocument(options);
}

std::optional<std::string> ImportOptions::Check() const { return CheckImportOptions(*this); }

std::unique_ptr<CommandOptions> ImportCommandLine(CLI::App& command) {
    return OptionsOn<ImportOptions, AddImportOptions>(command);
}

// The options have to be an ImportOptions, such as ImportCommandLine sets up, because RunImport is
// called with that type.
int ImportCommand(const CommandOptions& options) { return RunOn<ImportOptions, RunImport>(options); }

}  // namespace cli
