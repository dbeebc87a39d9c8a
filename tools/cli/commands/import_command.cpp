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
#include "tools/cli/documents/document_lock.h"
#include "tools/cli/program/exit_status.h"
#include "tools/cli/pages/failure_cause.h"
#include "tools/cli/batch/file_list.h"
#include "tools/cli/pages/filter_module.h"
#include "tools/cli/documents/import_into_document.h"
#include "tools/cli/commands/import_options.h"
#include "tools/cli/batch/import_report.h"
#include "tools/cli/pages/page_conversion.h"
#include "tools/cli/documents/output_checks.h"
#include "tools/cli/pages/page_source.h"
#include "tools/cli/platform/platform.h"
#include "tools/cli/documents/rollback_journal.h"
#include "tools/cli/platform/standard_streams.h"
#include "tools/cli/program/status_display.h"
#include "tools/cli/platform/temporary_files.h"

namespace cli {
namespace {

// A reader (list, render) holds the document for moments; an append waits
// this long for it on top of --wait.
constexpr unsigned ReaderGraceSeconds = 10;

std::string Plural(size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

Durability DurabilityOf(const ImportOptions& o) { return o.sync ? Durability::Synced : Durability::NotSynced; }

// Where the run writes, and what it holds while it does.  Members are
// released in reverse order: the journal goes before the document's bytes
// are unlocked, and both before the writer lock.
struct Target {
    std::string document;           // the name the user gave
    std::string path;               // the file the filter writes
    bool privateSibling = false;    // path is put in the document's place at the end
    bool replacesExisting = false;  // ... over an existing document (--force)
    bool append = false;            // the document exists and is added to
    std::optional<platform::HeldLock> bytesLock;
    std::optional<AppendJournal> journal;
    platform::FileIdentity appendedFile;  // --append: the file locked and journalled
    std::optional<SpoolFile> spool;       // -o -: the document is made here, then copied to stdout
    std::optional<TemporaryFile> sibling;  // privateSibling: what holds path
};

// Whether the name still leads to the file that was checked and locked:
// another file (a symbolic link planted in the folder, say) is never
// written to.
bool StillTheSameFile(const Target& target) {
    if (!target.journal) return true;
    const platform::FileIdentity now = platform::Identify(target.path);
    return now.kind == platform::FileKind::Regular && now.device == target.appendedFile.device &&
           now.inode == target.appendedFile.inode;
}

void SayRollback(const Rollback& rollback) {
    if (rollback.what != Rollback::What::Nothing) PrintError(rollback.message);
}

// --append: the document must be whole, writable and free of readers; the
// journal is durable before the first byte is appended.  Prints why not.
std::optional<Target> AppendTarget(const ImportOptions& o) {
    if (!BeginsWithLeadingWord(o.output)) {
        PrintError(o.output + " is not a document (it does not begin with 01 00); nothing was written to it");
        return std::nullopt;
    }
    if (auto damage = WhyNotAppendable(o.output)) {
        PrintError(o.output + " is damaged: " + *damage +
                   "; nothing was appended to it (an image after the damage could not be reached)");
        return std::nullopt;
    }
    if (auto reason = CheckWritable(o.output)) {
        PrintError("cannot append to " + o.output + ": " + *reason + "; it is unchanged");
        return std::nullopt;
    }
    std::string error;
    Target target{o.output, o.output, false, false, true, {}, {}, platform::Identify(o.output), {}, {}};
    target.bytesLock = LockBytesForWriting(o.output, o.waitSeconds + ReaderGraceSeconds, &error);
    if (!target.bytesLock) {
        PrintError(error + "; " + o.output + " is unchanged");
        return std::nullopt;
    }
    auto journal = AppendJournal::Begin(o.output, FileSize(o.output).value_or(0), DurabilityOf(o), &error);
    if (!journal) {
        PrintError(error + "; nothing was appended to " + o.output);
        return std::nullopt;
    }
    target.journal.emplace(std::move(*journal));
    return target;
}

// Checks the document against --append and --force, with the writer lock
// held; prints why not.
std::optional<Target> ChooseTarget(const ImportOptions& o, const InputFiles& inputs) {
    if (auto refusal = RefuseOutput(o.output, inputs)) {
        PrintError(*refusal + "; nothing was written");
        return std::nullopt;
    }
    const bool exists = PathExists(o.output);
    if (o.append && !exists && !o.create) {
        PrintError(o.output + " does not exist; add --create to create it, or leave out --append");
        return std::nullopt;
    }
    if (o.append && exists) return AppendTarget(o);
    if (exists && !o.force) {
        PrintError(o.output + " already exists; use --force to overwrite it or --append to add to it");
        return std::nullopt;
    }
    if (auto refusal = RefuseReplacing(o.output)) {
        PrintError(*refusal + "; nothing was written");
        return std::nullopt;
    }
    // The run writes a new file beside the document and puts it in place
    // only when something was imported, so that nothing but a complete
    // document ever carries the name, and one that fails from the first
    // source on leaves the old document as it was.
    std::string error;
    auto sibling = TemporaryFile::Beside(o.output, &error);
    if (!sibling) {
        PrintError(error);
        return std::nullopt;
    }
    Target target{o.output, sibling->Path(), true, exists, false, {}, {}, {}, {}, {}};
    target.sibling = std::move(sibling);
    return target;
}

enum class Outcome { Imported, Failed, Undone };

// One source, or one page of it (filterSource is then its view), named by
// label, into the target.  On failure prints the one line about it and
// cuts the target back; an import that an interruption overtook is cut
// back too (Undone).
Outcome ImportOne(const FilterModule& filter, const Target& target, const std::string& source, const PagePlan& plan,
                  const std::string& filterSource, uint32_t page, bool newFile, const ImportOptions& o,
                  LineProgress& progress, ReportLine* line) {
    const std::string name = plan.Label(page, o.pages.has_value());
    const uint64_t sizeBefore = newFile ? 0 : FileSize(target.path).value_or(0);
    ImportContext context{name, &progress, {}};
    PageImport result;
    {
        ImportScope scope(context);
        const auto importPath = [&](const std::string& path) {
            return filter.Import(target.path, newFile ? ImportFlagNewFile : 0, path);
        };
        result = ImportPage(source, filterSource, page - 1, {o.conversion.Converts(), o.conversion.strict}, context, importPath);
    }
    const Status status = result.status;
    progress.Clear();
    const bool interrupted = platform::InterruptingSignal() != 0;
    const std::string where = target.spool ? "standard output" : target.document;
    if (status == 0 && !interrupted) {
        ++line->images;
        AddPageNote(line->converted, page, o.pages.has_value(), result.converted);
        AddPageNote(line->warning, page, o.pages.has_value(), result.warning);
        if (result.converted.empty()) PrintDetail(name + ": imported into " + where);
        SayConversion(name, plan.source + " page " + std::to_string(page), result, where);
        return Outcome::Imported;
    }
    if (status != 0) {
        const auto cause = OutputSideFailure(status, name, where);
        line->message = cause ? *cause : SourceFailureText(status, source, context, filter.Handle()) + " (status " +
                                             StatusHex(status) + ")" + result.note;
        PrintError(cause ? *cause : name + ": " + line->message);
    } else {
        line->message = "interrupted";
    }
    // Whatever the call left in the target goes.
    if (StillTheSameFile(target) && FileSize(target.path).value_or(sizeBefore) != sizeBefore)
        if (auto error = TruncateTo(target.path, sizeBefore))
            PrintError("cannot cut " + target.path + " back after the import of " + name + " (" + *error +
                       "); it may end in a partial image, which the next tiffimport command rolls back");
    return status != 0 ? Outcome::Failed : Outcome::Undone;
}

// Puts the private sibling in the document's place, or removes it when it
// holds nothing; returns whether the images it holds are in place.
bool Finish(const ImportOptions& o, Target& target, size_t written) {
    if (target.spool) {
        if (written == 0) return true;
        if (auto error = CopyToStandardOutput(target.path)) {
            PrintError(*error);
            return false;
        }
        return true;
    }
    if (!target.privateSibling) return true;
    if (written == 0) {
        (void)RemoveIfPresent(target.path);
        return true;
    }
    std::optional<std::string> error;
    if (o.sync) error = platform::SyncFile(target.path);
    if (!error) error = MoveInto(target.path, o.output, target.replacesExisting ? Replace::Allowed : Replace::Never);
    if (error) {
        (void)RemoveIfPresent(target.path);
        PrintError("cannot " + std::string(target.replacesExisting ? "replace " : "create ") + o.output + ": " +
                   *error + "; nothing was written");
        return false;
    }
    if (target.sibling) target.sibling->Keep();
    if (o.sync) {
        std::string folder = std::filesystem::path(o.output).parent_path().string();
        if (auto syncError = platform::SyncFolder(folder.empty() ? "." : folder))
            PrintError("cannot write the folder of " + o.output + " to the disk: " + *syncError);
    }
    return true;
}

std::string Names(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

struct Tally {
    size_t written = 0, failed = 0;
    std::vector<std::string> notImported;  // kept from starting or undone by an interruption
    bool stopped = false;                  // a commit failed; the journal undoes the last image
    std::string interruptedWhile;          // "interrupted while reading X", when that is where it came
};

// Whether the run may go on to the next image: not after an interruption
// (what is left is noted as not imported), nor once the document was
// replaced by another file (the run stops).
bool MayGoOn(const ImportOptions& o, const Target& target, const std::string& next, Tally& tally) {
    if (platform::InterruptingSignal() != 0) {
        tally.notImported.push_back(next);
        return false;
    }
    if (!StillTheSameFile(target)) {
        PrintError(o.output + " was replaced by another file while it was being written; stopped before " + next +
                   ", and the other file is untouched");
        tally.stopped = true;
        return false;
    }
    return true;
}

// The chosen pages of one source, each an image of its own, committed one
// by one.  Returns false when the run must stop.
bool ImportPages(const ImportOptions& o, const FilterModule& filter, Target& target, const std::string& source,
                 LineProgress& progress, Tally& tally, ReportLine& line) {
    const std::string name = InputName(source);
    std::optional<SpoolFile> spool;
    std::string spoolError;
    const auto readable = ReadableSource(source, &spool, &spoolError);
    if (!readable && platform::InterruptingSignal() != 0) {
        // Said once, in the line that says what was not imported.
        tally.interruptedWhile = spoolError;
        tally.notImported.push_back(name);
        return true;
    }
    if (!readable) {
        line.message = name + ": " + spoolError;
        PrintError(line.message);
        ++tally.failed;
        return true;
    }
    const PagePlan plan = PlanPages(*readable, name, o.pages);
    for (const uint32_t page : plan.pages) {
        const std::string label = plan.Label(page, o.pages.has_value());
        if (page != plan.pages.front() && !MayGoOn(o, target, label, tally)) return !tally.stopped;
        std::string error;
        const auto pageSource = PageSource::Open(*readable, plan.chain, page, &error);
        if (!pageSource) {
            line.message = label + ": " + error;
            PrintError(line.message);
            ++tally.failed;
            continue;
        }
        const bool newFile = !target.append && tally.written == 0;
        const Outcome outcome =
            ImportOne(filter, target, *readable, plan, pageSource->FilterName(), page, newFile, o, progress, &line);
        if (outcome == Outcome::Failed) ++tally.failed;
        if (outcome == Outcome::Undone) tally.notImported.push_back(label);
        if (outcome != Outcome::Imported) continue;
        ++tally.written;
        if (!target.journal || !StillTheSameFile(target)) continue;  // the next check stops the run
        if (auto commitError = target.journal->Commit(FileSize(o.output).value_or(0))) {
            PrintError(*commitError + "; " + label + " was not added, and the import stopped there");
            tally.stopped = true;
            return false;
        }
    }
    for (const std::string& missing : plan.missingPages) {
        line.message = missing;
        PrintError(missing);
        ++tally.failed;
    }
    if (plan.note && line.images > 0) PrintError(*plan.note);
    return true;
}

Tally ImportSources(const ImportOptions& o, const FilterModule& filter, Target& target, ImportReport& report) {
    StatusRoutineRegistration routine;
    LineProgress progress;
    Tally tally;
    for (const std::string& source : o.sources) {
        if (!MayGoOn(o, target, source, tally)) {
            if (tally.stopped) return tally;
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        ReportLine line{source, o.output, 0, "imported", {}, 0};
        const bool goOn = ImportPages(o, filter, target, source, progress, tally, line);
        if (line.images == 0) line.status = "failed";
        line.milliseconds = ElapsedMilliseconds(start);
        if (auto error = report.Write(line)) PrintError(*error);
        if (!goOn) return tally;
    }
    return tally;
}

// What was done, on stdout; after an interruption also what was not, on
// stderr.  Returns the exit status.
int Report(const ImportOptions& o, const Target& target, const Tally& tally, bool inPlace) {
    const size_t written = inPlace ? tally.written : 0;
    const std::string where = target.spool ? std::string("standard output") : o.output;
    if (written > 0)
        PrintSummary(std::string(target.append ? "added " : "wrote ") + Plural(written, "image") + " to " + where);
    else if (target.spool)
        PrintSummary("nothing was written to standard output");
    else if (inPlace)
        PrintSummary("nothing was written; " + ((target.append || target.replacesExisting)
                                                    ? o.output + " is unchanged"
                                                    : o.output + " was not created"));
    if (const int signal = platform::InterruptingSignal(); signal != 0) {
        std::fflush(stdout);
        PrintError((tally.interruptedWhile.empty() ? "interrupted" : tally.interruptedWhile) + ": " +
                   Plural(written, "image") + " imported" +
                   (tally.notImported.empty() ? "" : "; not imported: " + Names(tally.notImported)));
        return ExitInterrupted(signal);
    }
    return tally.failed == 0 && inPlace ? ExitSuccess : ExitFailure;
}

// -o -: the document is made in a private file and copied out at the end;
// no lock or journal, since no document file is written.
int ImportToStandardOutput(const ImportOptions& o, const FilterModule& filter, ImportReport& report) {
    std::string error;
    auto spool = SpoolFile::Create(&error);
    if (!spool) {
        PrintError(error);
        return ExitFailure;
    }
    Target target{"-", spool->Path(), false, false, false, {}, {}, {}, {}, {}};
    target.spool = std::move(spool);
    const Tally tally = ImportSources(o, filter, target, report);
    const bool copied = Finish(o, target, tally.written);
    const int status = Report(o, target, tally, copied);
    return status == ExitSuccess && tally.written == 0 ? ExitFailure : status;
}

}  // namespace

int ImportIntoOneDocument(const ImportOptions& o, const FilterModule& filter, ImportReport& report) {
    if (IsStandardStream(o.output)) return ImportToStandardOutput(o, filter, report);
    // What the name is, before anything is made beside it; and again once
    // the lock is held.
    const InputFiles inputs(o.sources);
    if (auto refusal = RefuseOutput(o.output, inputs)) {
        PrintError(*refusal + "; nothing was written");
        return ExitFailure;
    }
    std::string error;
    auto writerLock = LockForWriting(o.output, o.waitSeconds, &error);
    if (!writerLock) {
        PrintError(error + "; nothing was written");
        return FailedOrInterrupted();
    }
    const Rollback rollback = RollBackLeftoverJournalLocked(o.output);
    SayRollback(rollback);
    if (rollback.what == Rollback::What::Failed) return ExitFailure;
    auto target = ChooseTarget(o, inputs);
    if (!target) return FailedOrInterrupted();
    const Tally tally = ImportSources(o, filter, *target, report);
    if (tally.stopped) return ExitFailure;
    const bool inPlace = Finish(o, *target, tally.written);
    return Report(o, *target, tally, inPlace);
}

namespace {

// The sources of the command line, then those of --files-from.
std::optional<std::vector<std::string>> AllSources(const ImportOptions& o) {
    std::vector<std::string> sources = o.sources;
    if (o.filesFrom.empty()) return sources;
    std::string error;
    auto listed = ReadFileList(o.filesFrom, o.nulSeparated ? ListSeparator::Nul : ListSeparator::Newline, &error);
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
    return options.Batch() ? ImportEachIntoItsOwnDocument(options, *filter, *report)
                           : ImportIntoOneDocument(options, *filter, *report);
}

}  // namespace cli
