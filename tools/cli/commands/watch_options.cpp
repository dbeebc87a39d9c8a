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
           "finishes the import under way and exits 0.";
}

std::string WatchFooter() {
    return "A file is taken once its size and time have stayed the same for the\n"
           "settle time; on Linux the system says when a writer closed or moved it\n"
           "in, elsewhere and with --poll the folder is looked at every SECONDS.\n"
           "Names beginning with '.' or ending in .tmp, .part or ~ are ignored until\n"
           "renamed; symbolic links and subfolders are never followed.";
}

}  // namespace

void AddWatchOptions(CLI::App& c, WatchOptions& o) {
    c.description(WatchDescription());
    c.footer(WatchFooter());
    c.add_option("INBOX", o.inbox, "the folder to watch")->required()->option_text(" ");
    c.add_option("-o,--output", o.output, "append every file to the document DOC (created when missing)")
        ->option_text("DOC");
    c.add_option("--out-dir", o.outDir, "import each file into its own new document in DIR")->option_text("DIR");
    c.add_flag("--once", o.once, "import the files there now, then exit");
    c.add_flag("--keep", o.keep, "leave imported files in INBOX (remembered) instead of moving them to done/");
    c.add_option("--settle", o.settleSeconds, "take a file once it has not changed for SECONDS (default 2)")
        ->option_text("SECONDS")
        ->check(NumberIn(0.0, MaxSeconds));
    c.add_option("--poll", o.pollSeconds,
                 "look at INBOX every SECONDS instead of waiting for the system's events (network folders)")
        ->option_text("SECONDS")
        ->check(NumberIn(0.01, MaxSeconds));
    c.add_option("--report", o.report, "append a JSON line per file to FILE")->option_text("FILE");
    AddPageAndWriteOptions(c, o.pages, o.conversion, o.waitSeconds, o.sync);
    c.add_option("--module", o.modulePath, "the filter module to load")->option_text("PATH");
}

std::optional<std::string> CheckWatchOptions(const WatchOptions& o) {
    if (o.output.empty() == o.outDir.empty()) return "give either -o DOC or --out-dir DIR";
    if (o.output == "-" || o.report == "-") return "a watch writes files; standard output (-) is not one";
    if (auto wrong = CheckConversionFlags(o.conversion)) return wrong;
    return std::nullopt;
}

std::optional<std::string> WatchOptions::Check() const { return CheckWatchOptions(*this); }

std::unique_ptr<CommandOptions> WatchCommandLine(CLI::App& command) {
    return OptionsOn<WatchOptions, AddWatchOptions>(command);
}

int WatchCommand(const CommandOptions& options) { return RunOn<WatchOptions, RunWatch>(options); }

}  // namespace cli
