// `tiffimport import -o DOC SOURCE...`: every source into one document, in
// order, through the filter module.  A failed import never changes the
// document: it is cut back to the size it had before that import.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "tools/cli/batch_import.h"
#include "tools/cli/commands.h"
#include "tools/cli/document_file.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/file_list.h"
#include "tools/cli/filter_module.h"
#include "tools/cli/import_options.h"
#include "tools/cli/import_report.h"
#include "tools/cli/page_source.h"
#include "tools/cli/standard_streams.h"
#include "tools/cli/status_display.h"

namespace cli {
namespace {

std::string Plural(unsigned n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Where the run writes and what it must do with that file at the end.
struct Target {
    std::string path;               // the file the filter writes
    bool replacesExisting = false;  // path is a sibling that replaces the document at the end
    bool append = false;            // the document exists and is added to
    std::optional<SpoolFile> spool; // -o -: the document is made here, then copied to stdout
};

// Checks the document against --append and --force; prints why not.
std::optional<Target> ChooseTarget(const ImportOptions& o) {
    if (IsStandardStream(o.output)) {
        std::string error;
        auto spool = SpoolFile::Create(&error);
        if (!spool) {
            PrintError(error);
            return std::nullopt;
        }
        Target target{spool->Path(), false, false, {}};
        target.spool = std::move(spool);
        return target;
    }
    const bool exists = PathExists(o.output);
    if (o.append && !(o.create && !exists)) {
        if (!exists) {
            PrintError(o.output + " does not exist; add --create to create it, or leave out --append");
            return std::nullopt;
        }
        if (!BeginsWithLeadingWord(o.output)) {
            PrintError(o.output + " is not a document (it does not begin with 01 00); nothing was written to it");
            return std::nullopt;
        }
        return Target{o.output, false, true, {}};
    }
    if (!exists) return Target{o.output, false, false, {}};
    if (!o.force) {
        PrintError(o.output + " already exists; use --force to overwrite it or --append to add to it");
        return std::nullopt;
    }
    // Overwriting: the run writes a new file beside the document and puts it
    // in place only when something was imported, so that an import that
    // fails from the first source on leaves the old document as it was.
    std::string error;
    auto sibling = CreateSiblingTemp(o.output, &error);
    if (!sibling) {
        PrintError(error);
        return std::nullopt;
    }
    return Target{*sibling, true, false, {}};
}

// One source, or one page of it (filterSource is then its view), into the
// target, named by label; returns whether it was imported.  On failure
// prints the one line about it and restores the target.
bool ImportOne(const FilterModule& filter, const Target& target, const std::string& label,
               const std::string& filterSource, bool newFile, LineProgress& progress, ReportLine* outcome) {
    const std::string& name = label;
    const uint64_t sizeBefore = newFile ? 0 : FileSize(target.path).value_or(0);
    ImportContext context{name, &progress, {}};
    Status status;
    {
        ImportScope scope(context);
        status = filter.Import(target.path, newFile ? ImportFlagNewFile : 0, filterSource);
    }
    progress.Clear();
    if (status == 0) {
        ++outcome->images;
        PrintDetail(name + ": imported into " +
                    (IsStandardStream(outcome->document) ? "standard output" : outcome->document));
        return true;
    }
    outcome->message = FailureText(status, context, filter.Handle()) + " (status " + StatusHex(status) + ")";
    PrintError(name + ": " + outcome->message);
    // Whatever the failed call left in the document goes: a document this
    // import was to create is removed, one that it appended to is cut back.
    const auto restoreError = newFile ? RemoveIfPresent(target.path) : TruncateTo(target.path, sizeBefore);
    if (restoreError)
        PrintError("cannot undo the failed import of " + label + " in " + target.path + " (" + *restoreError +
                   "); the document may hold a partial image");
    return false;
}

// The chosen pages of one source into the target, each counted as written
// or failed; the source's report line counts the images it gave.
void ImportSource(const FilterModule& filter, const Target& target, const ImportOptions& o, const std::string& source,
                  LineProgress& progress, unsigned* written, unsigned* failed, ReportLine* outcome) {
    const std::string name = InputName(source);
    std::optional<SpoolFile> spool;
    std::string spoolError;
    const auto readable = ReadableSource(source, &spool, &spoolError);
    if (!readable) {
        outcome->message = name + ": " + spoolError;
        PrintError(outcome->message);
        ++*failed;
        return;
    }
    const PagePlan plan = PlanPages(*readable, name, o.pages);
    for (const uint32_t page : plan.pages) {
        const std::string label = plan.Label(page, o.pages.has_value());
        std::string error;
        const auto pageSource = PageSource::Open(*readable, plan.chain, page, &error);
        const bool newFile = !target.append && *written == 0;
        bool imported = false;
        if (pageSource) {
            imported = ImportOne(filter, target, label, pageSource->FilterName(), newFile, progress, outcome);
        } else {
            outcome->message = label + ": " + error;
            PrintError(outcome->message);
        }
        ++*(imported ? written : failed);
    }
    for (const std::string& line : plan.missingPages) {
        outcome->message = line;
        PrintError(line);
    }
    *failed += static_cast<unsigned>(plan.missingPages.size());
    if (plan.note && outcome->images > 0) PrintError(*plan.note);
}

int ImportIntoOneDocument(const ImportOptions& o, const FilterModule& filter, ImportReport& report) {
    const auto target = ChooseTarget(o);
    if (!target) return ExitFailure;
    StatusRoutineRegistration routine;
    LineProgress progress;
    unsigned written = 0;
    unsigned failed = 0;
    for (const std::string& source : o.sources) {
        const auto start = std::chrono::steady_clock::now();
        ReportLine outcome{source, o.output, 0, "imported", {}, 0};
        ImportSource(filter, *target, o, source, progress, &written, &failed, &outcome);
        if (outcome.images == 0) outcome.status = "failed";
        outcome.milliseconds = ElapsedMilliseconds(start);
        if (auto error = report.Write(outcome)) PrintError(*error);
    }
    if (target->spool) {
        if (written == 0) {
            PrintSummary("nothing was written to standard output");
            return ExitFailure;
        }
        if (auto error = CopyToStandardOutput(target->path)) {
            PrintError(*error);
            return ExitFailure;
        }
        PrintSummary("wrote " + Plural(written, "image") + " to standard output");
        return failed == 0 ? ExitSuccess : ExitFailure;
    }
    if (target->replacesExisting) {
        const auto error = written > 0 ? MoveInto(target->path, o.output, Replace::Allowed)
                                       : RemoveIfPresent(target->path);
        if (error && written > 0) {
            PrintError("cannot replace " + o.output + " with the new document " + target->path + ": " + *error +
                       "; the imported images are in " + target->path);
            return ExitFailure;
        }
    }
    if (written > 0)
        PrintSummary(std::string(target->append ? "added " : "wrote ") + Plural(written, "image") + " to " + o.output);
    else
        PrintSummary("nothing was written; " + ((target->append || target->replacesExisting)
                                                    ? o.output + " is unchanged"
                                                    : o.output + " was not created"));
    return failed == 0 ? ExitSuccess : ExitFailure;
}

// The sources of the command line, then those of --files-from.
std::optional<std::vector<std::string>> AllSources(const ImportOptions& o) {
    std::vector<std::string> sources = o.sources;
    if (o.filesFrom.empty()) return sources;
    std::string error;
    auto listed = ReadFileList(o.filesFrom, o.nulSeparated ? ListSeparator::Nul : ListSeparator::Newline, &error);
    if (!listed) {
        PrintError("cannot read the file list: " + error);
        return std::nullopt;
    }
    sources.insert(sources.end(), listed->begin(), listed->end());
    return sources;
}

}  // namespace

int RunImport(const ImportOptions& given) {
    ImportOptions options = given;
    auto sources = AllSources(options);
    if (!sources) return ExitFailure;
    if (sources->empty()) {
        // An empty list is what find gives when nothing matched: not an error.
        PrintSummary("the file list " + InputName(options.filesFrom) + " names no file; nothing was imported");
        return ExitSuccess;
    }
    options.sources = std::move(*sources);
    (void)NewFileMode();  // read the umask before any worker thread runs
    std::optional<ImportReport> report = ImportReport();
    if (!options.report.empty()) {
        std::string error;
        report = ImportReport::Open(options.report, &error);
        if (!report) {
            PrintError(error);
            return ExitFailure;
        }
    }
    const auto filter = LoadFilterOrSayWhy(options.modulePath);
    if (!filter) return ExitFailure;
    return options.Batch() ? ImportEachIntoItsOwnDocument(options, *filter, *report)
                           : ImportIntoOneDocument(options, *filter, *report);
}

}  // namespace cli
