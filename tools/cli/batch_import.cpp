/*
 * Imports a batch of sources, each into a document of its own in one output folder, on several
 * threads. The document names are all worked out first, then the workers draw source indexes from
 * a shared counter and leave each result in the slot of that index. Sources, document names and
 * outcomes are therefore matched by position throughout. A source that fails does not stop the
 * others; its reason is kept for the summary, which is printed once all workers have ended.
 */
#include "tools/cli/batch_import.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "tools/cli/document_file.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/page_source.h"
#include "tools/cli/platform.h"
#include "tools/cli/status_display.h"

namespace cli {
namespace {

// Starts out as not imported, so a slot counts as a failure until a worker stores a success in it.
struct Outcome {
    bool imported = false;
    std::string reason;  // why not, when not
};

// Files done of the total: a bar on a terminal, plain lines elsewhere.
class BatchProgress {
public:
    explicit BatchProgress(size_t total) : total_(total), terminal_(platform::StderrIsTerminal()) {}

    // The workers share one progress object; the output lock guards done_ and current_ as well as
    // the terminal line, so counts and text stay in step.
    void Started(const std::string& source) {
        std::lock_guard lock(OutputLock());
        current_ = source;
        if (terminal_) DrawBar();
    }

    void Finished(const std::string& source, const std::string& document, const Outcome& outcome) {
        std::lock_guard lock(OutputLock());
        ++done_;
        // On a terminal the reason of a failure is not shown here, since the next redraw would
        // wipe it; PrintSummary lists it at the end.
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
        // Whole cells, rounded down: 3 of 8 gives 3 * 30 / 8 = 11 marks and 19 dashes, so the bar
        // is full only when all are done. A total of zero is drawn full, which avoids dividing by
        // it.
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

// One source into its document.  The filter writes a private sibling file,
// which becomes the document only when the import succeeded, so a failed or
// refused import leaves nothing behind and an existing document is replaced
// only by a complete one.
Outcome ImportToOwnDocument(const FilterModule& filter, const std::string& source, const std::string& document,
                            bool force, const std::optional<PageSelection>& pages) {
    // Refuses early, before any file is made or page read. From here on, each return that reports
    // a failure after the sibling exists must remove it first.
    if (!force && PathExists(document)) return {false, document + " already exists; use --force to overwrite it"};
    std::string error;
    const auto sibling = CreateSiblingTemp(document, &error);
    if (!sibling) return {false, error};
    // Every chosen page goes into the one document; a page that fails
    // fails the whole document, as a failed single import does.
    const PagePlan plan = PlanPages(source, pages);
    if (!plan.missingPages.empty()) {
        (void)RemoveIfPresent(*sibling);
        return {false, plan.missingPages.front()};
    }
    for (const uint32_t page : plan.pages) {
        const std::string label = plan.Label(page, pages.has_value());
        std::string pageError;
        const auto pageSource = PageSource::Open(source, plan.chain, page, &pageError);
        if (!pageSource) {
            (void)RemoveIfPresent(*sibling);
            return {false, label + ": " + pageError};
        }
        ImportContext context{label, nullptr, {}};
        Status status;
        {
            ImportScope scope(context);
            // The first page alone carries the new-file flag; the later ones go into the same
            // sibling. With pages 2, 5 and 7 chosen, page 2 gets the flag and the other two get 0.
            status = filter.Import(*sibling, page == plan.pages.front() ? ImportFlagNewFile : 0,
                                   pageSource->FilterName());
        }
        if (status != 0) {
            (void)RemoveIfPresent(*sibling);
            const std::string where = pages ? "page " + std::to_string(page) + ": " : "";
            return {false, where + FailureText(status, context, filter.Handle()) + " (status " + StatusHex(status) + ")"};
        }
    }
    if (plan.note) PrintError(*plan.note);
    // force is passed on again because another process may create the document after the check at
    // the top, while the pages are being imported.
    if (auto moveError = MoveInto(*sibling, document, force ? Replace::Allowed : Replace::Never)) {
        (void)RemoveIfPresent(*sibling);
        return {false, "cannot create " + document + ": " + *moveError};
    }
    return {true, {}};
}

unsigned WorkerCount(const ImportOptions& o) {
    // hardware_concurrency may return 0 when it cannot tell, hence the floor of one. The count is
    // then capped by the sources: 8 hardware threads and 3 sources give 3 workers.
    unsigned n = o.jobs != 0 ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<size_t>(n, o.sources.size()));
}

void PrintSummary(const ImportOptions& o, const std::vector<Outcome>& outcomes) {
    const auto failed = static_cast<size_t>(
        std::count_if(outcomes.begin(), outcomes.end(), [](const Outcome& x) { return !x.imported; }));
    std::printf("tiffimport: wrote %zu of %zu documents to %s\n", outcomes.size() - failed, outcomes.size(),
                o.outDir.c_str());
    if (failed == 0) return;
    // Pushes the count out before the list on stderr, so that the two keep their order when both
    // streams go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "tiffimport: %zu of %zu imports failed:\n", failed, outcomes.size());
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
    // Sized before the workers start and never resized, so each can write its own element without
    // a lock.
    std::vector<Outcome> outcomes(o.sources.size());
    BatchProgress progress(o.sources.size());
    StatusRoutineRegistration routine;
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic increment hands each index to one worker only; a worker ends when the index
        // it draws is past the last source.
        for (size_t i = next++; i < o.sources.size(); i = next++) {
            progress.Started(o.sources[i]);
            outcomes[i] = ImportToOwnDocument(filter, o.sources[i], documents[i], o.force, o.pages);
            progress.Finished(o.sources[i], documents[i], outcomes[i]);
        }
    };
    {
        // Leaving this block joins the workers, so the outcomes are complete before they are read
        // below without a lock.
        std::vector<std::jthread> workers;
        for (unsigned t = 0; t < WorkerCount(o); ++t) workers.emplace_back(work);
    }
    progress.Close();
    PrintSummary(o, outcomes);
    const bool allImported =
        std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& x) { return x.imported; });
    return allImported ? ExitSuccess : ExitFailure;
}

}  // namespace cli
