// `tiffimport import -o DOC SOURCE...`: every source into one document, in
// order, through the filter module.  The command holds the document's
// writer lock throughout.  A failed import never changes the document: it
// is cut back to the size it had before that import.  A new document, or
// one that --force replaces, is written privately beside its name and put
// there whole; an append is covered by a rollback journal.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "tools/cli/documents/append_check.h"
#include "tools/cli/batch/batch_import.h"
#include "tools/cli/documents/document_file.h"
#include "tools/cli/documents/document_writer.h"
#include "tools/cli/console/exit_status.h"
#include "tools/cli/console/name_list.h"
#include "tools/cli/pages/failure_cause.h"
#include "tools/cli/batch/file_list.h"
#include "tools/cli/pages/filter_module.h"
#include "tools/cli/documents/import_into_document.h"
#include "tools/cli/commands/import_options.h"
#include "tools/cli/formats/import_report.h"
#include "tools/cli/pages/page_conversion.h"
#include "tools/cli/documents/output_checks.h"
#include "tools/cli/pages/page_source.h"
#include "tools/cli/platform/input_check.h"
#include "tools/cli/platform/platform.h"
#include "tools/cli/documents/rollback_journal.h"
#include "tools/cli/platform/standard_streams.h"
#include "tools/cli/console/status_display.h"
#include "tools/cli/platform/temporary_files.h"

namespace cli {
namespace {

// A reader (list, render) holds the document for moments; an append waits
// this long for it on top of --wait.
constexpr unsigned ReaderGraceSeconds = 10;

std::string Plural(size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

WriterSettings SettingsOf(const ImportOptions& options) {
    return {options.waitSeconds, options.sync ? Durability::Synced : Durability::NotSynced, options.ownBytes};
}

// The document, with its writer lock held, checked against --append and
// --force and begun; prints why not.
std::optional<DocumentWriter> OpenDocument(const ImportOptions& options, const InputFiles& inputs) {
    std::string error;
    auto writer = DocumentWriter::Lock({options.output, {}}, SettingsOf(options), &error);
    if (!writer) {
        PrintError(error);
        return std::nullopt;
    }
    if (auto refusal = RefuseOutput(options.output, inputs)) {
        PrintError(*refusal + "; nothing was written");
        return std::nullopt;
    }
    const bool exists = PathExists(options.output);
    std::optional<std::string> failure;
    if (options.append && !exists && !options.create)
        failure = options.output + " does not exist; add --create to create it, or leave out --append";
    else if (options.append && exists)
        failure = writer->BeginAppend(options.waitSeconds + ReaderGraceSeconds);
    else if (exists && !options.force)
        failure = options.output + " already exists; use --force to overwrite it or --append to add to it";
    else if (auto refusal = RefuseReplacing(options.output))
        failure = *refusal + "; nothing was written";
    else
        // A new file beside the document, put in place only when something
        // was imported, so that nothing but a complete document ever
        // carries the name.
        failure = writer->BeginNew(exists);
    if (failure) {
        PrintError(*failure);
        return std::nullopt;
    }
    return writer;
}

enum class Outcome { Imported, Failed, Undone };

// One page of a source into the document.  On failure prints the one line
// about it; an import that an interruption overtook is taken back (Undone).
Outcome ImportOne(const ImportOptions& options, const FilterModule& filter, DocumentWriter& writer,
                  const PageRequest& request, ReportLine& line) {
    const PageWritten written = writer.ImportPage(filter, request);
    const std::string& where = writer.Shown();
    if (written.Ok() && platform::InterruptingSignal() != 0) {
        writer.Undo(request.label);
        line.message = "interrupted";
        return Outcome::Undone;
    }
    if (!written.Ok()) {
        line.message = *written.failure;
        PrintError(written.outputSide ? *written.failure : request.label + ": " + *written.failure);
        return Outcome::Failed;
    }
    ++line.images;
    AddPageNote(line.converted, request.page, options.pages.has_value(), written.page.converted);
    AddPageNote(line.warning, request.page, options.pages.has_value(), written.page.warning);
    if (written.page.converted.empty()) PrintDetail(request.label + ": imported into " + where);
    SayConversion(request.label, request.sourceName + " page " + std::to_string(request.page), written.page, where);
    return Outcome::Imported;
}

struct Tally {
    size_t written = 0, failed = 0;
    std::vector<std::string> notImported;  // kept from starting or undone by an interruption
    bool stopped = false;                  // a commit failed; the journal undoes the last image
    bool partial = false;                  // a source failed in whole or in part
    std::string interruptedWhile;          // "interrupted while reading X", when that is where it came
};

// What travels through one run of the command.
struct Run {
    const ImportOptions& options;
    const FilterModule& filter;
    DocumentWriter& writer;
    bool toStandardOutput = false;
    LineProgress progress = {};
    Tally tally = {};
};

// Whether the run may go on to the next image: not after an interruption
// (what is left is noted as not imported), nor once the document was
// replaced by another file (the run stops).
bool MayGoOn(Run& run, const std::string& next) {
    if (platform::InterruptingSignal() != 0) {
        run.tally.notImported.push_back(next);
        return false;
    }
    if (!run.writer.StillTheSameFile()) {
        PrintError(run.options.output + " was replaced by another file while it was being written; stopped before " +
                   next + ", and the other file is untouched");
        run.tally.stopped = true;
        return false;
    }
    return true;
}

// One page of the plan, committed when imported.  Returns false when the
// run must stop.
bool ImportPlannedPage(Run& run, const std::string& readable, const PagePlan& plan, uint32_t page, ReportLine& line) {
    const std::string label = plan.Label(page, run.options.pages.has_value());
    std::string error;
    const auto pageSource = PageSource::Open(readable, plan.chain, page, &error);
    if (!pageSource) {
        line.message = label + ": " + error;
        PrintError(line.message);
        ++run.tally.failed;
        return true;
    }
    const PageRequest request{readable,     pageSource->FilterName(),
                              page,         label,
                              plan.source,  {run.options.conversion.Converts(), run.options.conversion.strict},
                              &run.progress};
    const Outcome outcome = ImportOne(run.options, run.filter, run.writer, request, line);
    if (outcome == Outcome::Failed) ++run.tally.failed;
    if (outcome == Outcome::Undone) run.tally.notImported.push_back(label);
    if (outcome != Outcome::Imported) return true;
    ++run.tally.written;
    if (auto commitError = run.writer.Commit()) {
        PrintError(*commitError + "; " + label + " was not added, and the import stopped there");
        run.tally.stopped = true;
        return false;
    }
    return true;
}

// The chosen pages of one source, each an image of its own.  Returns false
// when the run must stop.
bool ImportPages(Run& run, const std::string& source, ReportLine& line) {
    const std::string name = InputName(source);
    if (auto refusal = RefuseInputFile(source)) {
        line.message = *refusal;
        PrintError(line.message);
        ++run.tally.failed;
        return true;
    }
    std::optional<SpoolFile> spool;
    std::string spoolError;
    const auto readable = ReadableSource(source, &spool, &spoolError);
    if (!readable && platform::InterruptingSignal() != 0) {
        // Said once, in the line that says what was not imported.
        run.tally.interruptedWhile = spoolError;
        run.tally.notImported.push_back(name);
        return true;
    }
    if (!readable) {
        line.message = name + ": " + spoolError;
        PrintError(line.message);
        ++run.tally.failed;
        return true;
    }
    const PagePlan plan = PlanPages(*readable, name, run.options.pages);
    if (run.options.ownBytes) run.options.ownBytes->Planned(plan.pages.size() + plan.missingPages.size());
    for (const uint32_t page : plan.pages) {
        if (page != plan.pages.front() && !MayGoOn(run, plan.Label(page, run.options.pages.has_value())))
            return !run.tally.stopped;
        if (!ImportPlannedPage(run, *readable, plan, page, line)) return false;
    }
    for (const std::string& missing : plan.missingPages) {
        line.message = missing;
        PrintError(missing);
        ++run.tally.failed;
    }
    if (plan.note && line.images > 0) {
        PrintNotice(*plan.note);
        if (line.message.empty()) line.message = *plan.note;
    }
    return true;
}

void ImportSources(Run& run, ImportReport& report) {
    StatusRoutineRegistration routine;
    for (const std::string& source : run.options.sources) {
        if (!MayGoOn(run, source)) {
            if (run.tally.stopped) return;
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        ReportLine line{source, run.options.output, 0, "imported", {}, 0};
        const size_t failedBefore = run.tally.failed;
        const bool goOn = ImportPages(run, source, line);
        if (line.images == 0) line.status = "failed";
        // A notice in the line ("imported page 1 of 3") is no failure.
        line.whole = line.images > 0 && run.tally.failed == failedBefore;
        if (!line.whole) run.tally.partial = true;
        line.milliseconds = ElapsedMilliseconds(start);
        if (auto error = report.Write(line)) PrintError(*error);
        if (!goOn) return;
    }
}

// Counts, and a few of the names left (the report, when asked for, has a
// line for each source).
std::string InterruptionSummary(const Tally& tally, size_t written) {
    std::string text = (tally.interruptedWhile.empty() ? "interrupted" : tally.interruptedWhile) + ": " +
                       Plural(written, "image") + " imported";
    if (tally.failed > 0) text += ", " + std::to_string(tally.failed) + " failed";
    if (!tally.notImported.empty())
        text += ", " + std::to_string(tally.notImported.size()) + " not imported: " + ShortNameList(tally.notImported);
    return text;
}

// What was done, on stdout; after an interruption also what was not, on
// stderr.  Returns the exit status.
int Report(const Run& run, bool inPlace) {
    const size_t written = inPlace ? run.tally.written : 0;
    const std::string& output = run.options.output;
    const std::string where = run.toStandardOutput ? std::string("standard output") : output;
    const bool existed = run.writer.Appends() || run.writer.Replaces();
    if (written > 0)
        PrintSummary(std::string(run.writer.Appends() ? "added " : "wrote ") + Plural(written, "image") + " to " +
                     where);
    else if (run.toStandardOutput)
        PrintSummary("nothing was written to standard output");
    else if (inPlace)
        PrintSummary("nothing was written; " + output + (existed ? " is unchanged" : " was not created"));
    if (const int signal = platform::InterruptingSignal(); signal != 0) {
        std::fflush(stdout);
        PrintError(InterruptionSummary(run.tally, written));
        return ExitInterrupted(signal);
    }
    return run.tally.failed == 0 && inPlace ? ExitSuccess : ExitFailure;
}

// -o -: the document is made in a private file and copied out at the end;
// no lock or journal, since no document file is written.
int ImportToStandardOutput(const ImportOptions& options, const FilterModule& filter, ImportReport& report) {
    std::string error;
    auto writer = DocumentWriter::Private(&error);
    if (!writer) {
        PrintError(error);
        return ExitFailure;
    }
    Run run{options, filter, *writer, true};
    ImportSources(run, report);
    bool copied = true;
    if (run.tally.written > 0)
        if (auto copyError = CopyToStandardOutput(writer->Path())) {
            PrintError(*copyError);
            copied = false;
        }
    const int status = Report(run, copied);
    return status == ExitSuccess && run.tally.written == 0 ? ExitFailure : status;
}

}  // namespace

int ImportIntoOneDocument(const ImportOptions& options, const FilterModule& filter, ImportReport& report) {
    if (IsStandardStream(options.output)) return ImportToStandardOutput(options, filter, report);
    // What the name is, before anything is made beside it; and again once
    // the lock is held.
    const InputFiles inputs(options.sources);
    if (auto refusal = RefuseOutput(options.output, inputs)) {
        PrintError(*refusal + "; nothing was written");
        return ExitFailure;
    }
    auto writer = OpenDocument(options, inputs);
    if (!writer) return FailedOrInterrupted();
    Run run{options, filter, *writer};
    ImportSources(run, report);
    if (run.tally.stopped) {
        if (options.wholeOnly) writer->TakeBackAppended();
        return ExitFailure;
    }
    if (options.wholeOnly && run.tally.partial) {
        writer->TakeBackAppended();
        return Report(run, false);
    }
    const auto placeError = writer->PutInPlace();
    if (placeError) PrintError(*placeError + "; nothing was written");
    return Report(run, !placeError);
}

namespace {

// The sources of the command line, then those of --files-from.
std::optional<std::vector<std::string>> AllSources(const ImportOptions& options) {
    std::vector<std::string> sources = options.sources;
    if (options.filesFrom.empty()) return sources;
    std::string error;
    auto listed =
        ReadFileList(options.filesFrom, options.nulSeparated ? ListSeparator::Nul : ListSeparator::Newline, &error);
    if (!listed) {
        PrintError(error);
        return std::nullopt;
    }
    sources.insert(sources.end(), listed->begin(), listed->end());
    return sources;
}

}  // namespace

int RunImport(const ImportOptions& given) {
    ImportOptions options = given;
    if (options.conversion.asked && !ConversionAvailable()) {
        PrintError("--convert is not available in this build (it was built without libtiff)");
        return ExitFailure;
    }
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
    const int status = options.Batch() ? ImportEachIntoItsOwnDocument(options, *filter, *report)
                                       : ImportIntoOneDocument(options, *filter, *report);
    return status == ExitSuccess && report->Failed() ? ExitFailure : status;
}

}  // namespace cli
