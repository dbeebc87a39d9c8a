#include "tools/cli/batch/batch_import.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <variant>

#include "tools/cli/batch/durable_group.h"
#include "tools/cli/platform/job_threads.h"
#include "tools/cli/documents/document_file.h"
#include "tools/cli/documents/document_writer.h"
#include "tools/cli/console/exit_status.h"
#include "tools/cli/console/name_list.h"
#include "tools/cli/pages/page_conversion.h"
#include "tools/cli/pages/failure_cause.h"
#include "tools/cli/documents/output_checks.h"
#include "tools/cli/pages/page_source.h"
#include "tools/cli/platform/free_names.h"
#include "tools/cli/platform/input_check.h"
#include "tools/cli/platform/platform.h"
#include "tools/cli/documents/rollback_journal.h"
#include "tools/cli/platform/standard_streams.h"
#include "tools/cli/console/status_display.h"
#include "tools/cli/platform/temporary_files.h"

namespace cli {
namespace {

// Interrupted: undone by an interruption, or kept from starting.
enum class Result { Imported, Failed, Skipped, Interrupted };

struct Outcome {
    Result result = Result::Failed;
    std::string reason;  // why not, when not
    unsigned images = 0;
    std::string converted = {};      // for the report: why pages went through libtiff
    std::string warning = {};        // ... and what libtiff warned of
    bool reasonNamesSource = false;  // the reason is a whole sentence that names the source
    [[nodiscard]] bool Ok() const { return result == Result::Imported || result == Result::Skipped; }
};

// The reason of an import that an interruption undid or kept from starting.
constexpr const char* InterruptedReason = "not imported: interrupted";

const Outcome LeftByInterruption{Result::Interrupted, InterruptedReason};

// The report's word: a source the interruption left is one that failed.
const char* ResultName(Result result) {
    switch (result) {
    case Result::Imported: return "imported";
    case Result::Skipped: return "skipped";
    case Result::Failed:
    case Result::Interrupted: break;
    }
    return "failed";
}

// How a failure is said, on its own line or in the summary.
std::string FailureLine(const std::string& source, const Outcome& outcome) {
    return outcome.reasonNamesSource ? outcome.reason : source + ": " + outcome.reason;
}

// Files done of the total: a bar on a terminal; a line per file when asked
// for progress elsewhere, or when verbose.  Otherwise only a failure is
// said, as it happens (not when quiet, where the summary names them), so
// that a script's stderr holds the errors only.
class BatchProgress {
public:
    explicit BatchProgress(size_t total)
        : total_(total),
          bar_(ShowsProgress() && platform::StderrIsTerminal()),
          lines_(!bar_ && (ShowsProgress() || Verbose())) {}

    void Started(const std::string& source) {
        std::lock_guard lock(OutputLock());
        current_ = source;
        if (bar_) DrawBar();
    }

    void Finished(const std::string& source, const std::string& document, const Outcome& outcome) {
        std::lock_guard lock(OutputLock());
        ++done_;
        if (lines_) {
            const std::string what = outcome.result == Result::Imported  ? "wrote " + document
                                     : outcome.result == Result::Skipped ? "skipped: " + outcome.reason
                                                                         : "failed: " + outcome.reason;
            std::fprintf(stderr, "tiffimport: [%zu/%zu] %s: %s\n", done_, total_, source.c_str(), what.c_str());
        } else if (outcome.result == Result::Failed && CurrentOutputSettings().verbosity != Verbosity::Quiet) {
            if (bar_) std::fputs("\r\033[K", stderr);
            std::fprintf(stderr, "tiffimport: %s\n", FailureLine(source, outcome).c_str());
        }
        if (bar_) DrawBar();
    }

    void Close() {
        std::lock_guard lock(OutputLock());
        if (bar_) std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }

private:
    // Called with the output lock held.
    void DrawBar() {
        constexpr size_t Width = 30;
        const size_t filled = total_ == 0 ? Width : done_ * Width / total_;
        std::string bar(filled, '#');
        bar.resize(Width, '-');
        std::fprintf(stderr, "\r\033[K[%s] %zu/%zu %s", bar.c_str(), done_, total_, current_.c_str());
        std::fflush(stderr);
    }

    size_t total_;
    bool bar_;
    bool lines_;
    size_t done_ = 0;
    std::string current_;
};

// Why --keep-folders gives source no document name: it climbs out with
// "..", or names no file below a folder at all (such as /).
std::string NoKeptName(const std::string& source, const std::string& outDir) {
    for (const auto& part : std::filesystem::path(source).relative_path().lexically_normal())
        if (part == "..") return "a path with .. cannot keep its folders under " + outDir;
    return source + " names no file below a folder, so --keep-folders has no name for its document under " + outDir;
}

// What every source of the batch is imported with.
struct Batch {
    const ImportOptions& options;
    const FilterModule& filter;
    const InputFiles& inputs;
};

// The document, with its writer lock held, checked against --force and
// --skip-existing and begun; or the outcome that ends this source.
std::variant<DocumentWriter, Outcome> OpenDocument(const Batch& batch, const DocumentName& name) {
    const ImportOptions& options = batch.options;
    if (auto refusal = RefuseOutput(name.path, batch.inputs)) return Outcome{Result::Failed, *refusal};
    std::string error;
    auto writer = DocumentWriter::Lock(
        name, {options.waitSeconds, options.sync ? Durability::Synced : Durability::NotSynced}, &error);
    if (!writer) return Outcome{Result::Failed, error};
    const bool exists = PathExists(name.path);
    if (options.skipExisting && exists) return Outcome{Result::Skipped, name.shown + " already exists"};
    if (!options.force && exists)
        return Outcome{Result::Failed, name.shown + " already exists; use --force to overwrite it"};
    if (auto refusal = RefuseReplacing(name.path)) return Outcome{Result::Failed, *refusal};
    if (auto failure = writer->BeginNew(exists)) return Outcome{Result::Failed, *failure};
    return std::move(*writer);
}

// Every chosen page of source into the writer's private sibling; a page
// that fails fails the whole document, as a failed single import does.
Outcome ImportPages(const Batch& batch, DocumentWriter& writer, const std::string& readable,
                    const std::string& source) {
    const ImportOptions& options = batch.options;
    const PagePlan plan = PlanPages(readable, InputName(source), options.pages);
    if (!plan.missingPages.empty()) return {Result::Failed, plan.missingPages.front()};
    Outcome outcome{Result::Imported, {}};
    for (const uint32_t page : plan.pages) {
        const std::string label = plan.Label(page, options.pages.has_value());
        std::string error;
        const auto pageSource = PageSource::Open(readable, plan.chain, page, &error);
        if (!pageSource) return {Result::Failed, label + ": " + error};
        const PageRequest request{readable,    pageSource->FilterName(),
                                  page,        label,
                                  plan.source, {options.conversion.Converts(), options.conversion.strict},
                                  nullptr};
        const PageWritten written = writer.ImportPage(batch.filter, request);
        if (!written.Ok()) {
            const std::string where = options.pages && !written.outputSide ? "page " + std::to_string(page) + ": " : "";
            return {Result::Failed, where + *written.failure};
        }
        AddPageNote(outcome.converted, page, options.pages.has_value(), written.page.converted);
        AddPageNote(outcome.warning, page, options.pages.has_value(), written.page.warning);
        SayConversion(label, plan.source + " page " + std::to_string(page), written.page, writer.Shown());
        if (auto commitError = writer.Commit()) return {Result::Failed, *commitError};
    }
    if (plan.note) PrintNotice(*plan.note);
    outcome.images = static_cast<unsigned>(plan.pages.size());
    return outcome;
}

// One source into its document.  The filter writes a private sibling file,
// which becomes the document only when the import succeeded, so a failed,
// refused or interrupted import leaves nothing behind and an existing
// document is replaced only by a complete one.  With unplaced, a complete
// document is left there for the caller to make durable and put in place.
Outcome ImportInFolder(const Batch& batch, const std::string& source, const DocumentName& name,
                       std::optional<DocumentWriter>* unplaced) {
    auto opened = OpenDocument(batch, name);
    if (auto* ended = std::get_if<Outcome>(&opened)) return std::move(*ended);
    DocumentWriter& writer = std::get<DocumentWriter>(opened);
    std::optional<SpoolFile> spool;
    std::string error;
    const auto readable = ReadableSource(source, &spool, &error);
    if (!readable) return {platform::InterruptingSignal() != 0 ? Result::Interrupted : Result::Failed, error};
    Outcome outcome = ImportPages(batch, writer, *readable, source);
    if (!outcome.Ok()) return outcome;
    if (platform::InterruptingSignal() != 0) return LeftByInterruption;
    if (unplaced != nullptr && writer.Images() > 0) {
        unplaced->emplace(std::move(writer));
        return outcome;
    }
    if (auto placeError = writer.PutInPlace()) return {Result::Failed, *placeError};
    return outcome;
}

// The folders between the output folder and the document.
std::vector<std::string> FoldersBelow(const std::string& outDir, const std::string& document) {
    std::vector<std::string> parts;
    for (const auto& part : std::filesystem::path(document).lexically_relative(outDir).parent_path())
        parts.push_back(part.string());
    return parts;
}

// A complete document that waits to be made durable and put in place.
struct Unplaced {
    platform::HeldFolder folder;  // the writer reaches the document through it, so it goes first
    DocumentWriter writer;
};

// One in a durable group: made durable on the disk, said as the batch says.
class GroupedDocument final : public PendingDocument {
public:
    using Saying = std::function<void(const std::optional<std::string>&, const std::optional<std::string>&)>;
    GroupedDocument(Unplaced unplaced, Saying say) : unplaced_(std::move(unplaced)), say_(std::move(say)) {}
    [[nodiscard]] const std::string& Shown() const override { return unplaced_.writer.Shown(); }
    [[nodiscard]] const std::string& Path() const override { return unplaced_.writer.Path(); }
    [[nodiscard]] uint64_t Bytes() const override { return unplaced_.writer.Bytes(); }
    [[nodiscard]] std::vector<std::optional<std::string>> SyncTogether(
        const std::vector<std::string>& files) const override {
        return platform::SyncFilesTogether(unplaced_.folder, files);
    }
    [[nodiscard]] std::optional<std::string> Place() override {
        return unplaced_.writer.PutInPlace(Flushing::ByCaller);
    }
    [[nodiscard]] std::optional<std::string> SyncFolder() const override {
        return platform::SyncFolder(unplaced_.folder.Path());
    }
    [[nodiscard]] std::string NotPlaced(const std::string& reason) const override {
        return unplaced_.writer.NotPlaced(reason);
    }
    void Say(const std::optional<std::string>& failure, const std::optional<std::string>& folderError) override {
        say_(failure, folderError);
    }

private:
    Unplaced unplaced_;
    Saying say_;
};

// Every name is reached through the document's held folder.  With
// unplaced, an imported document is left there, to be made durable with
// others; without, it is put in place (and made durable when syncing).
Outcome ImportToOwnDocument(const Batch& batch, const std::string& source, const std::string& document,
                            std::optional<Unplaced>* unplaced) {
    const std::string& outDir = batch.options.outDir;
    if (document.empty()) return {Result::Failed, NoKeptName(source, outDir)};
    if (auto refusal = RefuseInputFile(source)) return {Result::Failed, *refusal, 0, {}, {}, true};
    std::string error;
    auto folder = platform::HeldFolder::Open(outDir, FoldersBelow(outDir, document), &error);
    if (!folder) return {Result::Failed, error};
    const std::string name = std::filesystem::path(document).filename().string();
    const DocumentName held{folder->Path() + "/" + name, document};
    std::optional<DocumentWriter> written;
    Outcome outcome = ImportInFolder(batch, source, held, unplaced != nullptr ? &written : nullptr);
    outcome.reason = ShownAs(held, std::move(outcome.reason));
    if (written) unplaced->emplace(Unplaced{std::move(*folder), std::move(*written)});
    return outcome;
}

// Documents are made durable together in groups of at most this many, or
// of this many bytes (so that one flush has a bounded amount to write), or
// as many as came while the first waited a second: at most a second of
// imports waits to be said.  A group is made durable while the jobs write
// the next, and a job waits when that one is full too.
constexpr GroupBounds DurableGroupBounds{64, 64 << 20, std::chrono::milliseconds(1000)};

// At most what a synced batch holds open at once: two groups, each
// document with its folder, lock and private file, and the file again
// while the group flushes it; a few for each job; the program's own.
constexpr unsigned OpenFilesHeld(const GroupBounds& bounds, unsigned jobs) {
    return static_cast<unsigned>(bounds.documents) * 7 + jobs * 8 + 16;
}

unsigned WorkerCount(const ImportOptions& options) {
    unsigned n = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<size_t>(n, options.sources.size()));
}

size_t CountOf(const std::vector<Outcome>& outcomes, Result result) {
    return static_cast<size_t>(
        std::count_if(outcomes.begin(), outcomes.end(), [&](const Outcome& x) { return x.result == result; }));
}

// After an interruption: counts, and a few of the sources it left (the
// report, when asked for, has a line for each).
std::string InterruptionSummary(const ImportOptions& options, const std::vector<Outcome>& outcomes) {
    const size_t skipped = CountOf(outcomes, Result::Skipped);
    std::vector<std::string> left;
    for (size_t i = 0; i < outcomes.size(); ++i)
        if (outcomes[i].result == Result::Interrupted) left.push_back(InputName(options.sources[i]));
    if (left.empty()) return "interrupted after all " + std::to_string(outcomes.size()) + " imports were done";
    std::string text = "interrupted: " + std::to_string(CountOf(outcomes, Result::Imported)) + " imported, " +
                       std::to_string(CountOf(outcomes, Result::Failed)) + " failed, ";
    if (skipped > 0) text += std::to_string(skipped) + " skipped, ";
    return text + std::to_string(left.size()) + " not imported: " + ShortNameList(left);
}

void ReportBatch(const ImportOptions& options, const std::vector<Outcome>& outcomes) {
    const size_t failed = CountOf(outcomes, Result::Failed);
    const size_t skipped = CountOf(outcomes, Result::Skipped);
    std::string summary = "wrote " + std::to_string(CountOf(outcomes, Result::Imported)) + " of " +
                          std::to_string(outcomes.size()) + " documents to " + options.outDir;
    if (skipped > 0) summary += " (" + std::to_string(skipped) + " skipped: they exist)";
    PrintSummary(summary);
    std::lock_guard lock(OutputLock());
    // A signal after the last import still ends the command with its
    // status, so it is said, not left to the exit status alone.
    if (platform::InterruptingSignal() != 0)
        std::fprintf(stderr, "tiffimport: %s\n", InterruptionSummary(options, outcomes).c_str());
    if (failed == 0) return;
    std::fprintf(stderr, "tiffimport: %zu of %zu imports failed:\n", failed, outcomes.size());
    for (size_t i = 0; i < outcomes.size(); ++i)
        if (outcomes[i].result == Result::Failed)
            std::fprintf(stderr, "  %s\n", FailureLine(InputName(options.sources[i]), outcomes[i]).c_str());
}

// The part of source below the current folder or root, without its
// extension; empty if it climbs with "..".
std::filesystem::path KeptFolders(const std::string& source) {
    const std::filesystem::path path = std::filesystem::path(source).relative_path().lexically_normal();
    for (const auto& part : path)
        if (part == "..") return {};
    return path.parent_path() / path.stem();
}

// The stem a source's document is named after, before any -2.
std::string StemOf(const std::string& source) {
    std::string stem = IsStandardStream(source) ? "stdin" : std::filesystem::path(source).stem().string();
    if (stem.empty() || stem == "." || stem == "..") stem = "image";
    return stem;
}

bool SameFile(const std::string& a, const std::string& b) {
    const platform::FileIdentity x = platform::Identify(a);
    const platform::FileIdentity y = platform::Identify(b);
    return x.kind == platform::FileKind::Regular && y.kind == x.kind && x.device == y.device && x.inode == y.inode;
}

// Why a source may not have a document: an earlier source of the batch
// would make the same one.  With --keep-folders a name is the source's
// alone, so two sources that share it would write one document.  With
// --skip-existing a name made distinct by -2 would depend on what else the
// batch holds, and a later run would skip a source for another's document;
// so there, too, sources with one stem are refused, with the way out.
std::vector<std::optional<std::string>> SharedDocumentRefusals(const ImportOptions& options,
                                                               const std::vector<std::string>& documents) {
    std::vector<std::optional<std::string>> refusals(options.sources.size());
    if (!options.keepFolders && !options.skipExisting) return refusals;
    std::map<std::string, size_t> first;  // document or stem -> its first source
    for (size_t i = 0; i < options.sources.size(); ++i) {
        if (documents[i].empty()) continue;  // fails for its own reason
        const std::string key = options.keepFolders ? documents[i] : StemOf(options.sources[i]);
        const auto [earlier, isFirst] = first.emplace(key, i);
        if (isFirst) continue;
        const std::string& other = InputName(options.sources[earlier->second]);
        if (SameFile(options.sources[i], options.sources[earlier->second]))
            refusals[i] = "it is " + other + " again; give each file once";
        else
            refusals[i] =
                "it would make the same document as " + other + " (" + documents[earlier->second] + ")" +
                (options.keepFolders
                     ? "; rename one of them"
                     : "; with --skip-existing add --keep-folders, so that each source has a document of its own");
    }
    return refusals;
}

}  // namespace

std::vector<std::string> DocumentNames(const std::vector<std::string>& sources, const std::string& folder,
                                       Naming naming) {
    std::vector<std::string> names;
    std::set<std::string> used;
    for (const std::string& source : sources) {
        if (naming == Naming::KeepFolders && !IsStandardStream(source)) {
            const auto kept = KeptFolders(source);
            names.push_back(kept.empty() ? std::string() : (std::filesystem::path(folder) / kept).string() + ".vdoc");
            continue;
        }
        const std::string stem = StemOf(source);
        const auto name = platform::FirstFreeName(stem, ".vdoc", [&](const std::string& file) {
            return used.insert(file).second ? platform::Offer::Accepted : platform::Offer::Taken;
        });
        names.push_back((std::filesystem::path(folder) / name.value()).string());
    }
    return names;
}

int ImportEachIntoItsOwnDocument(const ImportOptions& options, const FilterModule& filter, ImportReport& report) {
    if (auto refusal = PrepareOutputFolder(options.outDir)) {
        PrintError(*refusal);
        return ExitFailure;
    }
    const std::vector<std::string> documents =
        DocumentNames(options.sources, options.outDir, options.keepFolders ? Naming::KeepFolders : Naming::ByStem);
    const InputFiles inputs(options.sources);
    const Batch batch{options, filter, inputs};
    const auto refusals = SharedDocumentRefusals(options, documents);
    std::vector<Outcome> outcomes(options.sources.size(), LeftByInterruption);
    std::vector<char> started(options.sources.size(), 0);  // each set by the worker that takes it
    BatchProgress progress(options.sources.size());
    StatusRoutineRegistration routine;
    // What is said of a source once its document is durable, or could not
    // be made so.
    const auto say = [&](size_t i, uint64_t milliseconds, const std::optional<std::string>& failure,
                         const std::optional<std::string>& folderError) {
        if (failure) outcomes[i] = Outcome{Result::Failed, *failure};
        if (folderError) PrintError(FolderNotDurable(documents[i], *folderError));
        progress.Finished(InputName(options.sources[i]), documents[i], outcomes[i]);
        const ReportLine line{options.sources[i], documents[i], outcomes[i].images,    ResultName(outcomes[i].result),
                              outcomes[i].reason, milliseconds, outcomes[i].converted, outcomes[i].warning};
        if (auto error = report.Write(line)) PrintError(*error);
    };
    size_t unsaid = 0;  // what a durable group could not say as it should
    {
        // Documents are made durable many at once (see DurableGroup); or,
        // when its thread cannot be started, each on its own.
        std::optional<DurableGroup> durable;
        if (options.sync) {
            platform::ReserveOpenFiles(OpenFilesHeld(DurableGroupBounds, WorkerCount(options)));
            try {
                durable.emplace(DurableGroupBounds, WorkerCount(options));
            } catch (const std::system_error& error) {
                PrintNotice("cannot start the thread that makes documents durable together (" + CauseOf(error) +
                            "); each is made durable on its own, which takes longer");
            }
        }
        // After an interruption no new import starts.
        const auto notInterrupted = [] { return platform::InterruptingSignal() == 0; };
        RunOnJobs(options.sources.size(), WorkerCount(options), notInterrupted, [&](size_t i, unsigned) {
            const auto start = std::chrono::steady_clock::now();
            started[i] = 1;
            progress.Started(InputName(options.sources[i]));
            std::optional<Unplaced> unplaced;
            try {
                outcomes[i] = refusals[i] ? Outcome{Result::Failed, *refusals[i]}
                                          : ImportToOwnDocument(batch, options.sources[i], documents[i],
                                                                durable ? &unplaced : nullptr);
            } catch (const std::bad_alloc&) {
                // A worker's exception would end the program: this source
                // fails instead, as on any other error.
                outcomes[i] = Outcome{Result::Failed, "out of memory while importing it"};
            }
            const uint64_t milliseconds = ElapsedMilliseconds(start);
            if (!unplaced) return say(i, milliseconds, std::nullopt, std::nullopt);
            std::unique_ptr<PendingDocument> grouped;
            try {
                grouped = std::make_unique<GroupedDocument>(
                    std::move(*unplaced), [&say, i, milliseconds](const std::optional<std::string>& failure,
                                                                  const std::optional<std::string>& folderError) {
                        say(i, milliseconds, failure, folderError);
                    });
                durable->Add(std::move(grouped));
            } catch (const std::exception& error) {
                // Not handed over: it goes (its private file and lock) as
                // a document that failed.
                const std::string reason = LeftOut(CauseOf(error));
                const std::string failure =
                    grouped ? grouped->NotPlaced(reason) : unplaced->writer.NotPlaced(reason);
                grouped.reset();
                unplaced.reset();
                say(i, milliseconds, failure, std::nullopt);
            }
        });
        if (durable) {
            durable->Finish();
            unsaid = durable->Unsaid();
        }
    }
    progress.Close();
    // The report names every source, also those the summary only counts.
    for (size_t i = 0; i < options.sources.size(); ++i)
        if (started[i] == 0)
            if (auto error = report.Write({options.sources[i], documents[i], 0, "failed", InterruptedReason, 0}))
                PrintError(*error);
    ReportBatch(options, outcomes);
    if (const int signal = platform::InterruptingSignal(); signal != 0) return ExitInterrupted(signal);
    return CountOf(outcomes, Result::Failed) == 0 && unsaid == 0 ? ExitSuccess : ExitFailure;
}

}  // namespace cli
