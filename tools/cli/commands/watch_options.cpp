/*
 * Binds the watch command's arguments to the fields of a WatchOptions and rejects combinations
 * that no single option can detect. CLI11 writes into that object as it parses and applies the
 * range checks one value at a time; the rules across options need the filled object, so they sit
 * behind Check(). Several field defaults mean "not given" to later code, so changing one changes
 * behaviour.
 */
#include "tools/cli/commands/watch_options.h"

#include <CLI/CLI.hpp>

#include "tools/cli/commands/import_options.h"
#include "tools/cli/commands/number_check.h"

namespace cli {
namespace {

// A day: longer is surely a mistyped number.
constexpr double MaxSeconds = 86400;

std::string WatchDescription() {
    return "Watches the folder INBOX and imports each TIFF file that appears there,\n"
           "once it is complete, into the document DOC (-o DOC) or into a new\n"
           "document of its own in DIR (--out-dir DIR).  Files already there are\n"
           "imported first, oldest first.  An imported file is moved to INBOX/done/,\n"
           "one that fails to INBOX/failed/ with NAME.txt beside it saying why.\n"
           "A watch that was killed finishes or undoes, when it starts again, the\n"
           "import it was doing, so no file is imported twice or lost.  SIGTERM\n"
           "(on Windows Ctrl-Break, or the console closing) finishes the import\n"
           "under way and exits 0.";
}

std::string WatchFooter() {
    return "A file is taken once its size and time have stayed the same for the\n"
           "settle time; on Linux the system says when a writer closed or moved it\n"
           "in, on Windows that the folder changed; elsewhere and with --poll the\n"
           "folder is looked at every SECONDS.\n"
           "Names beginning with '.' or ending in .tmp, .part or ~ are ignored until\n"
           "renamed; symbolic links and subfolders are never followed.";
}

}  // namespace

void AddWatchOptions(CLI::App& command, WatchOptions& options) {
    command.description(WatchDescription());
    command.footer(WatchFooter());
    command.add_option("INBOX", options.inbox, "the folder to watch")->required()->option_text(" ");
    command.add_option("-o,--output", options.output, "append every file to the document DOC (created when missing)")
        ->option_text("DOC");
    command.add_option("--out-dir", options.outDir, "import each file into its own new document in DIR")
        ->option_text("DIR");
    // Files must still settle first: the watch loop ends normally under --once only when its
    // tracker holds no file.
    command.add_flag("--once", options.once, "import the files there now, then exit");
    command.add_flag("--keep", options.keep,
                     "leave imported files in INBOX (remembered) instead of moving them to done/");
    // With 0 a file is taken at first sight, since the tracker's test becomes now - since >= 0.
    // The default named in the help repeats the initial value of settleSeconds.
    command
        .add_option("--settle", options.settleSeconds, "take a file once it has not changed for SECONDS (default 2)")
        ->option_text("SECONDS")
        ->check(NumberIn(0.0, MaxSeconds));
    // The field stays empty unless --poll is given, and that emptiness is what makes the watch ask
    // for the system's events. The lower bound of 0.01 keeps looks about 10 ms apart.
    command
        .add_option("--poll", options.pollSeconds,
                    "look at INBOX every SECONDS instead of waiting for the system's events (network folders)")
        ->option_text("SECONDS")
        ->check(NumberIn(0.01, MaxSeconds));
    AddJobsOption(command, options.jobs, "with --out-dir: import up to N files at once (default 1)");
    command.add_option("--report", options.report, "append a JSON line per file to FILE")->option_text("FILE");
    AddPageAndWriteOptions(command, options.pages, options.conversion, options.waitSeconds, options.sync);
    command.add_option("--module", options.modulePath, "the filter module to load")->option_text("PATH");
}

// Returns the first problem found, or nullopt when the options fit together.
std::optional<std::string> CheckWatchOptions(const WatchOptions& options) {
    // Equal emptiness means both were given or neither was; exactly one destination passes.
    if (options.output.empty() == options.outDir.empty()) return "give either -o DOC or --out-dir DIR";
    // 0 stands for an absent --jobs, so even --jobs 1 is refused together with -o.
    if (options.jobs != 0 && options.outDir.empty()) return "--jobs goes with --out-dir DIR";
    if (options.output == "-" || options.report == "-") return "a watch writes files; standard output (-) is not one";
    if (auto wrong = CheckConversionFlags(options.conversion)) return wrong;
    return std::nullopt;
}

std::optional<std::string> WatchOptions::Check() const { return CheckWatchOptions(*this); }

std::unique_ptr<CommandOptions> WatchCommandLine(CLI::App& command) {
    return OptionsOn<WatchOptions, AddWatchOptions>(command);
}

// RunWatch is defined both for systems that can watch and for those that cannot, so a build must
// link exactly one of the two.
int WatchCommand(const CommandOptions& options) { return RunOn<WatchOptions, RunWatch>(options); }

}  // namespace cli
