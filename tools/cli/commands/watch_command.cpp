// `tiffimport watch INBOX -o DOC | --out-dir DIR`: looks at INBOX whenever
// the system says a name changed there (or every --poll seconds), keeps
// track of each file until its size and time have stayed the same for the
// settle time, and hands the settled ones, oldest first, to the session,
// which imports them one at a time (--jobs N: up to N at once); INBOX is
// listed once per round of them.  No lock on the document is held
// between files, so list and render can read it meanwhile.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/cli/documents/document_file.h"
#include "tools/cli/console/exit_status.h"
#include "tools/cli/pages/filter_module.h"
#include "tools/cli/formats/import_report.h"
#include "tools/cli/pages/page_conversion.h"
#include "tools/cli/platform/input_check.h"
#include "tools/cli/platform/platform.h"
#include "tools/cli/console/status_display.h"
#include "tools/cli/watch/watch_folder.h"
#include "tools/cli/commands/watch_options.h"
#include "tools/cli/watch/watch_session.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;
using watch::Entry;
using watch::EntryKind;

// Without the system's events (or with them, as a safety net against a
// lost one) INBOX is looked at this often.
constexpr double DefaultPollSeconds = 5;
constexpr double EventSafetySeconds = 60;
// A document that could not be opened is tried again after this long.
constexpr double DocumentRetrySeconds = 10;

Clock::duration Seconds(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// The files of INBOX that are still changing, each with the size and time
// it was last seen with and since when.
class SettleTracker {
public:
    explicit SettleTracker(double settleSeconds) : settle_(Seconds(settleSeconds)) {}

    // Takes a new look at INBOX's files; returns those settled, oldest first.
    std::vector<Entry> Settled(const std::vector<Entry>& files, Clock::time_point now) {
        std::set<std::string> present;
        std::vector<Entry> settled;
        for (const Entry& file : files) {
            present.insert(file.name);
            auto [it, added] = seen_.try_emplace(file.name, Seen{file, now});
            if (!added && !Unchanged(it->second.entry, file)) it->second = Seen{file, now};
            if (now - it->second.since >= settle_) settled.push_back(file);
        }
        std::erase_if(seen_, [&](const auto& item) { return present.count(item.first) == 0; });
        std::sort(settled.begin(), settled.end(), [](const Entry& a, const Entry& b) {
            return a.mtimeNanoseconds != b.mtimeNanoseconds ? a.mtimeNanoseconds < b.mtimeNanoseconds : a.name < b.name;
        });
        return settled;
    }
    void Drop(const std::string& name) { seen_.erase(name); }
    [[nodiscard]] bool Empty() const { return seen_.empty(); }
    // When the next file still changing settles, if it stays unchanged.
    [[nodiscard]] std::optional<Clock::time_point> NextSettling() const {
        std::optional<Clock::time_point> next;
        for (const auto& [name, seen] : seen_)
            if (!next || seen.since + settle_ < *next) next = seen.since + settle_;
        return next;
    }

private:
    struct Seen {
        Entry entry;
        Clock::time_point since;
    };
    static bool Unchanged(const Entry& a, const Entry& b) {
        return a.size == b.size && a.mtimeNanoseconds == b.mtimeNanoseconds && a.inode == b.inode &&
               a.device == b.device;
    }
    Clock::duration settle_;
    std::map<std::string, Seen> seen_;
};

// The regular files of INBOX the watch may take; says once about a link or
// other non-file.  Subfolders (done/, failed/, any other) are not looked in.
std::optional<std::vector<Entry>> Candidates(watch::Session& session) {
    std::string error;
    auto entries = session.Inbox().List(&error);
    if (!entries) {
        PrintError("watch: " + error);
        return std::nullopt;
    }
    std::set<std::string> present;
    std::vector<Entry> files;
    for (Entry& entry : *entries) {
        present.insert(entry.name);
        if (entry.kind == EntryKind::Folder || session.Ignored(entry)) continue;
        if (entry.kind != EntryKind::Regular) {
            session.SaySkipped(entry);
            continue;
        }
        files.push_back(std::move(entry));
    }
    session.Forget(present);
    return files;
}

// Whether a file, folder or report in INBOX itself would be taken for a
// file dropped there.
std::optional<std::string> RefuseInsideInbox(const WatchOptions& options, const watch::Folder& inbox) {
    const auto folderOf = [](const std::string& path) {
        const std::string parent = std::filesystem::path(path).parent_path().string();
        return parent.empty() ? std::string(".") : parent;
    };
    if (!options.output.empty() && inbox.SameAs(folderOf(options.output)))
        return "the document " + options.output + " must not be in " + options.inbox +
               ", where it would be taken for a scan";
    if (!options.outDir.empty() && inbox.SameAs(options.outDir))
        return "the folder " + options.outDir + " is " + options.inbox +
               " itself; give a folder outside it or a subfolder";
    if (!options.report.empty() && inbox.SameAs(folderOf(options.report)))
        return "the report " + options.report + " must not be in " + options.inbox +
               ", where it would be taken for a scan";
    return std::nullopt;
}

int Watch(const WatchOptions& options, watch::Session& session) {
    auto events = options.pollSeconds ? std::nullopt : watch::FolderEvents::Watch(options.inbox);
    const double pollSeconds = options.pollSeconds.value_or(events ? EventSafetySeconds : DefaultPollSeconds);
    PrintDetail(
        "watching " + options.inbox +
        (events ? " (told of changes by the system)" : " (looking every " + std::to_string(pollSeconds) + " s)"));
    SettleTracker tracker(options.settleSeconds);
    bool anyFailed = false;
    while (platform::InterruptingSignal() == 0 && !watch::StopRequested()) {
        const auto files = Candidates(session);
        bool tookAny = false, documentRefused = false;
        if (files) {
            const std::vector<Entry> settled = tracker.Settled(*files, Clock::now());
            const auto outcomes = session.TakeAll(settled);
            for (size_t i = 0; i < settled.size(); ++i) {
                if (!outcomes[i] || *outcomes[i] == watch::Handled::Interrupted) continue;
                const watch::Handled handled = *outcomes[i];
                if (handled == watch::Handled::DocumentRefused) {
                    documentRefused = true;
                    continue;
                }
                if (handled == watch::Handled::Failed) anyFailed = true;
                if (handled != watch::Handled::Changed) tracker.Drop(settled[i].name);
                tookAny = tookAny || handled == watch::Handled::Imported || handled == watch::Handled::Failed;
            }
        }
        if (documentRefused) {
            // The files wait in INBOX; the document is the one at fault.
            if (options.once) return ExitFailure;
            PrintError("watch: trying " + (options.output.empty() ? options.outDir : options.output) + " again in " +
                       std::to_string(static_cast<int>(DocumentRetrySeconds)) + " s");
            watch::Pause(static_cast<int>(DocumentRetrySeconds * 1000));
            continue;
        }
        if (tookAny) continue;  // files may have come meanwhile
        if (options.once && files && tracker.Empty()) break;
        // Until the next file settles, or the next look, or an event.
        auto wake = Clock::now() + Seconds(pollSeconds);
        if (const auto next = tracker.NextSettling()) wake = std::min(wake, *next);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
        const int milliseconds = static_cast<int>(std::clamp<long long>(wait + 1, 1, 3600 * 1000));
        if (events && !options.once)
            events->Wait(milliseconds);
        else
            watch::Pause(milliseconds);
    }
    if (const int signal = platform::InterruptingSignal(); signal != 0) {
        PrintError("watch: interrupted; the file under way, if any, is back in " + options.inbox);
        return ExitInterrupted(signal);
    }
    if (watch::StopRequested()) PrintDetail("watch: stopped");
    return options.once && anyFailed ? ExitFailure : ExitSuccess;
}

}  // namespace

int RunWatch(const WatchOptions& options) {
    if (options.conversion.asked && !ConversionAvailable()) {
        PrintError("--convert is not available in this build (it was built without libtiff)");
        return ExitFailure;
    }
    platform::CatchInterruptions();
    watch::CatchStopRequest();
    (void)NewFileMode();
    if (auto refusal = RefuseInputFolder(options.inbox)) {
        PrintError("watch: " + *refusal);
        return ExitFailure;
    }
    std::string error;
    {
        auto inbox = watch::Folder::Open(options.inbox, &error);
        if (!inbox) {
            PrintError("watch: " + error);
            return ExitFailure;
        }
        if (auto refusal = RefuseInsideInbox(options, *inbox)) {
            PrintError("watch: " + *refusal);
            return ExitFailure;
        }
    }
    if (!options.outDir.empty()) {
        if (auto refusal = PrepareOutputFolder(options.outDir)) {
            PrintError("watch: " + *refusal);
            return ExitFailure;
        }
    }
    std::optional<ImportReport> report = ImportReport();
    if (!options.report.empty()) {
        report = ImportReport::Open(options.report, &error);
        if (!report) {
            PrintError(error);
            return ExitFailure;
        }
    }
    const auto filter = LoadFilterOrSayWhy(options.modulePath);
    if (!filter) return ExitFailure;
    auto session = watch::Session::Open(options, *filter, *report);
    if (!session || !session->Recover()) return ExitFailure;
    const int status = Watch(options, *session);
    // A lost line of the report (its disk full) was said when it happened;
    // the watch went on importing, and ends failed as import does.
    return status == ExitSuccess && report->Failed() ? ExitFailure : status;
}

}  // namespace cli
