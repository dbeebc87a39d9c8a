#include "tools/cli/batch_import.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "tools/cli/document_file.h"
#include "tools/cli/document_lock.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/failure_cause.h"
#include "tools/cli/output_checks.h"
#include "tools/cli/platform.h"
#include "tools/cli/rollback_journal.h"
#include "tools/cli/status_display.h"

namespace cli {
namespace {

struct Outcome {
    bool imported = false;
    std::string reason;  // why not, when not
};

// The reason of an import that an interruption undid or kept from starting.
constexpr const char* InterruptedReason = "not imported: interrupted";

// Files done of the total: a bar on a terminal, plain lines elsewhere.
class BatchProgress {
public:
    explicit BatchProgress(size_t total) : total_(total), terminal_(platform::StderrIsTerminal()) {}

    void Started(const std::string& source) {
        std::lock_guard lock(OutputLock());
        current_ = source;
        if (terminal_) DrawBar();
    }

    void Finished(const std::string& source, const std::string& document, const Outcome& outcome) {
        std::lock_guard lock(OutputLock());
        ++done_;
        if (terminal_) {
            DrawBar();
            return;
        }
        if (outcome.imported)
            std::fprintf(stderr, "tiffimport: [%zu/%zu] %s: wrote %s\n", done_, total_, source.c_str(), document.c_str());
        else
            std::fprintf(stderr, "tiffimport: [%zu/%zu] %s: failed: %s\n", done_, total_, source.c_str(),
                         outcome.reason.c_str());
    }

    void Close() {
        std::lock_guard lock(OutputLock());
        if (terminal_) std::fputs("\r\033[K", stderr);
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
    bool terminal_;
    size_t done_ = 0;
    std::string current_;
};

// One source into its document, with the document's writer lock held.
// The filter writes a private sibling file, which becomes the document
// only when the import succeeded, so a failed, refused or interrupted import
// leaves nothing behind and an existing document is replaced only by a
// complete one.
Outcome ImportToOwnDocument(const FilterModule& filter, const std::string& source, const std::string& document,
                            const ImportOptions& o, const InputFiles& inputs) {
    if (auto refusal = RefuseOutput(document, inputs)) return {false, *refusal};
    std::string error;
    const auto writerLock = LockForWriting(document, o.waitSeconds, &error);
    if (!writerLock) return {false, error};
    if (const Rollback rollback = RollBackLeftoverJournalLocked(document); rollback.what != Rollback::What::Nothing)
        PrintError(rollback.message);
    if (!o.force && PathExists(document)) return {false, document + " already exists; use --force to overwrite it"};
    if (auto refusal = RefuseReplacing(document)) return {false, *refusal};
    const auto sibling = CreateSiblingTemp(document, &error);
    if (!sibling) return {false, error};
    ImportContext context{source, nullptr, {}};
    Status status;
    {
        ImportScope scope(context);
        status = filter.Import(*sibling, ImportFlagNewFile, source);
    }
    if (status != 0) {
        (void)RemoveIfPresent(*sibling);
        if (auto cause = OutputSideFailure(status, source, document)) return {false, *cause};
        return {false, FailureText(status, context, filter.Handle()) + " (status " + StatusHex(status) + ")"};
    }
    if (platform::InterruptingSignal() != 0) {
        (void)RemoveIfPresent(*sibling);
        return {false, InterruptedReason};
    }
    std::optional<std::string> moveError;
    if (o.sync) moveError = platform::SyncFile(*sibling);
    if (!moveError) moveError = MoveInto(*sibling, document, o.force ? Replace::Allowed : Replace::Never);
    if (moveError) {
        (void)RemoveIfPresent(*sibling);
        return {false, "cannot create " + document + ": " + *moveError};
    }
    if (o.sync) (void)platform::SyncFolder(o.outDir);
    return {true, {}};
}

unsigned WorkerCount(const ImportOptions& o) {
    unsigned n = o.jobs != 0 ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<size_t>(n, o.sources.size()));
}

void PrintSummary(const ImportOptions& o, const std::vector<Outcome>& outcomes) {
    const auto failed = static_cast<size_t>(
        std::count_if(outcomes.begin(), outcomes.end(), [](const Outcome& x) { return !x.imported; }));
    std::printf("tiffimport: wrote %zu of %zu documents to %s\n", outcomes.size() - failed, outcomes.size(),
                o.outDir.c_str());
    if (failed == 0) return;
    std::fflush(stdout);
    const bool interrupted = platform::InterruptingSignal() != 0;
    std::fprintf(stderr, "tiffimport: %s%zu of %zu imports %s:\n", interrupted ? "interrupted: " : "", failed,
                 outcomes.size(), interrupted ? "not done" : "failed");
    for (size_t i = 0; i < outcomes.size(); ++i)
        if (!outcomes[i].imported)
            std::fprintf(stderr, "  %s: %s\n", o.sources[i].c_str(), outcomes[i].reason.c_str());
}

}  // namespace

std::vector<std::string> DocumentNames(const std::vector<std::string>& sources, const std::string& folder) {
    std::vector<std::string> names;
    std::set<std::string> used;
    for (const std::string& source : sources) {
        std::string stem = std::filesystem::path(source).stem().string();
        if (stem.empty() || stem == "." || stem == "..") stem = "image";
        std::string name = stem + ".vdoc";
        for (unsigned n = 2; used.count(name) != 0; ++n) name = stem + "-" + std::to_string(n) + ".vdoc";
        used.insert(name);
        names.push_back((std::filesystem::path(folder) / name).string());
    }
    return names;
}

int ImportEachIntoItsOwnDocument(const ImportOptions& o, const FilterModule& filter) {
    std::error_code ec;
    std::filesystem::create_directories(o.outDir, ec);
    if (ec || !std::filesystem::is_directory(o.outDir, ec)) {
        PrintError("cannot use " + o.outDir + " as the output folder: " +
                   (ec ? ec.message() : std::string("it is not a folder")));
        return ExitFailure;
    }
    const std::vector<std::string> documents = DocumentNames(o.sources, o.outDir);
    const InputFiles inputs(o.sources);
    std::vector<Outcome> outcomes(o.sources.size(), Outcome{false, InterruptedReason});
    BatchProgress progress(o.sources.size());
    StatusRoutineRegistration routine;
    std::atomic<size_t> next{0};
    auto work = [&] {
        // After an interruption no new import starts.
        for (size_t i = next++; i < o.sources.size() && platform::InterruptingSignal() == 0; i = next++) {
            progress.Started(o.sources[i]);
            outcomes[i] = ImportToOwnDocument(filter, o.sources[i], documents[i], o, inputs);
            progress.Finished(o.sources[i], documents[i], outcomes[i]);
        }
    };
    {
        std::vector<std::jthread> workers;
        for (unsigned t = 0; t < WorkerCount(o); ++t) workers.emplace_back(work);
    }
    progress.Close();
    PrintSummary(o, outcomes);
    if (const int signal = platform::InterruptingSignal(); signal != 0) return ExitInterrupted(signal);
    const bool allImported =
        std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& x) { return x.imported; });
    return allImported ? ExitSuccess : ExitFailure;
}

}  // namespace cli
