// `tiffimport import -o DOC SOURCE...`: every source into one document, in
// order, through the filter module.  A failed import never changes the
// document: it is cut back to the size it had before that import.
#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include "tools/cli/batch_import.h"
#include "tools/cli/commands.h"
#include "tools/cli/document_file.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/filter_module.h"
#include "tools/cli/import_options.h"
#include "tools/cli/page_source.h"
#include "tools/cli/status_display.h"

namespace cli {
namespace {

std::string Plural(unsigned n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Where the run writes and what it must do with that file at the end.
struct Target {
    std::string path;           // the file the filter writes
    bool replacesExisting = false;  // path is a sibling that replaces the document at the end
};

// Checks the document against --append and --force; prints why not.
std::optional<Target> ChooseTarget(const ImportOptions& o) {
    const bool exists = PathExists(o.output);
    if (o.append) {
        if (!exists) {
            PrintError(o.output + " does not exist; leave out --append to create it");
            return std::nullopt;
        }
        if (!BeginsWithLeadingWord(o.output)) {
            PrintError(o.output + " is not a document (it does not begin with 01 00); nothing was written to it");
            return std::nullopt;
        }
        return Target{o.output, false};
    }
    if (!exists) return Target{o.output, false};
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
    return Target{*sibling, true};
}

// One source, or one page of it (filterSource is then its view), into the
// target; returns whether it was imported.  On failure prints the one line about it and
// restores the target.
bool ImportOne(const FilterModule& filter, const Target& target, const std::string& source,
               const std::string& filterSource, bool newFile, LineProgress& progress) {
    const uint64_t sizeBefore = newFile ? 0 : FileSize(target.path).value_or(0);
    ImportContext context{source, &progress, {}};
    Status status;
    {
        ImportScope scope(context);
        status = filter.Import(target.path, newFile ? ImportFlagNewFile : 0, filterSource);
    }
    progress.Clear();
    if (status == 0) return true;
    PrintError(source + ": " + FailureText(status, context, filter.Handle()) + " (status " + StatusHex(status) + ")");
    // Whatever the failed call left in the document goes: a document this
    // import was to create is removed, one that it appended to is cut back.
    const auto restoreError = newFile ? RemoveIfPresent(target.path) : TruncateTo(target.path, sizeBefore);
    if (restoreError)
        PrintError("cannot undo the failed import of " + source + " in " + target.path + " (" + *restoreError +
                   "); the document may hold a partial image");
    return false;
}

// The chosen pages of one source into the target, each counted as written
// or failed.
void ImportPages(const FilterModule& filter, const Target& target, const ImportOptions& o, const std::string& source,
                 LineProgress& progress, unsigned* written, unsigned* failed) {
    const PagePlan plan = PlanPages(source, o.pages);
    bool anyImported = false;
    for (const uint32_t page : plan.pages) {
        const std::string label = plan.Label(page, o.pages.has_value());
        std::string error;
        const auto pageSource = PageSource::Open(source, plan.chain, page, &error);
        const bool newFile = !o.append && *written == 0;
        if (!pageSource) PrintError(label + ": " + error);
        const bool imported =
            pageSource && ImportOne(filter, target, label, pageSource->FilterName(), newFile, progress);
        ++*(imported ? written : failed);
        anyImported = anyImported || imported;
    }
    for (const std::string& line : plan.missingPages) PrintError(line);
    *failed += static_cast<unsigned>(plan.missingPages.size());
    if (plan.note && anyImported) PrintError(*plan.note);
}

int ImportIntoOneDocument(const ImportOptions& o, const FilterModule& filter) {
    const auto target = ChooseTarget(o);
    if (!target) return ExitFailure;
    StatusRoutineRegistration routine;
    LineProgress progress;
    unsigned written = 0;
    unsigned failed = 0;
    for (const std::string& source : o.sources) ImportPages(filter, *target, o, source, progress, &written, &failed);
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
        std::printf("tiffimport: %s %s to %s\n", o.append ? "added" : "wrote", Plural(written, "image").c_str(),
                    o.output.c_str());
    else
        std::printf("tiffimport: nothing was written; %s\n",
                    (o.append || target->replacesExisting) ? (o.output + " is unchanged").c_str()
                                                           : (o.output + " was not created").c_str());
    return failed == 0 ? ExitSuccess : ExitFailure;
}

}  // namespace

int RunImport(std::vector<std::string> args) {
    auto parsed = ParseImportOptions(std::move(args));
    if (auto* error = std::get_if<ImportUsageError>(&parsed)) return UsageError(error->message);
    const auto& options = std::get<ImportOptions>(parsed);
    (void)NewFileMode();  // read the umask before any worker thread runs
    const auto filter = LoadFilterOrSayWhy(options.modulePath);
    if (!filter) return ExitFailure;
    return options.Batch() ? ImportEachIntoItsOwnDocument(options, *filter)
                           : ImportIntoOneDocument(options, *filter);
}

}  // namespace cli
