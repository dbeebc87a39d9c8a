#include "tools/cli/batch/durable_group.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <new>
#include <system_error>
#include <utility>

#include "tools/cli/platform/file_operations.h"
#include "tools/cli/platform/job_threads.h"

namespace cli {

std::string CauseOf(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return "out of memory";
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return "the system refused a thread or lock (" + system->code().message() + ")";
    return error.what();
}

std::string LeftOut(const std::string& cause) {
    return cause + " before it was durable, so it was left out; import it again with more memory free or fewer --jobs";
}

DurableGroup::DurableGroup(GroupBounds bounds, unsigned threads)
    : bounds_(bounds), threads_(threads), thread_([this] { Run(); }) {}

DurableGroup::~DurableGroup() { Finish(); }

bool DurableGroup::Full() const {
    return waiting_.size() >= bounds_.documents || (bounds_.bytes != 0 && bytes_ >= bounds_.bytes);
}

size_t DurableGroup::Unsaid() const { return unsaid_.load(); }

void DurableGroup::Add(std::unique_ptr<PendingDocument>&& document) {
    bool due = false;
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return !Full(); });
        // Room first, so that the document is moved only where nothing
        // can throw any more.
        if (waiting_.size() == waiting_.capacity()) waiting_.reserve(std::max<size_t>(16, waiting_.size() * 2));
        if (waiting_.empty()) first_ = std::chrono::steady_clock::now();
        bytes_ += document->Bytes();
        waiting_.push_back({std::move(document)});
        // The group's thread waits for a first document, then for a full
        // group or the delay; woken for every document, it would take a
        // job's core from it as often, only to wait on.
        due = waiting_.size() == 1 || Full();
    }
    if (due) ready_.notify_one();
}

void DurableGroup::Finish() {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    ready_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void DurableGroup::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ready_.wait(lock, [this] { return finishing_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        ready_.wait_until(lock, first_ + bounds_.delay, [this] { return finishing_ || Full(); });
        std::vector<Waiting> group;
        group.swap(waiting_);
        bytes_ = 0;
        room_.notify_all();
        // The jobs fill the next group while this one waits for the disk.
        lock.unlock();
        try {
            Complete(group);
        } catch (const std::exception& error) {
            Abandon(group, &error);
        } catch (...) {
            Abandon(group, nullptr);
        }
        group.clear();  // what the last step did not release
        lock.lock();
    }
}

void DurableGroup::Complete(std::vector<Waiting>& group) {
    if (group.empty()) return;
    // The private files, made durable together (through the first one's
    // folder: the batch writes on one file system, and a file elsewhere is
    // flushed on its own).
    std::vector<std::string> files;
    files.reserve(group.size());
    for (const Waiting& w : group) files.push_back(w.document->Path());
    const auto synced = group.front().document->SyncTogether(files);
    // Then their names, on the batch's threads: each is a change to a
    // folder, about as costly as the flush of all the files.  What a job
    // throws is thrown here once all have ended.
    std::vector<std::optional<std::string>> failures(group.size());
    std::vector<std::exception_ptr> thrown(group.size());
    RunOnJobs(
        group.size(), threads_, [] { return true; },
        [&](size_t i, unsigned) {
            try {
                failures[i] = synced[i] ? group[i].document->NotPlaced(*synced[i]) : group[i].document->Place();
                group[i].placed = !failures[i];
            } catch (...) {
                thrown[i] = std::current_exception();
            }
        });
    for (const auto& error : thrown)
        if (error) std::rethrow_exception(error);
    // One flush of each folder for all of them.
    std::map<std::string, size_t> folders;  // shown folder -> the first document placed there
    for (size_t i = 0; i < group.size(); ++i)
        if (group[i].placed) folders.emplace(FolderOf(group[i].document->Shown()), i);
    std::map<std::string, std::optional<std::string>> folderErrors;
    for (const auto& [shown, first] : folders) folderErrors[shown] = group[first].document->SyncFolder();
    for (size_t i = 0; i < group.size(); ++i) {
        if (group[i].placed)
            SayOnce(group[i], std::nullopt, folderErrors.at(FolderOf(group[i].document->Shown())));
        else
            SayOnce(group[i], failures[i], std::nullopt);
    }
    // The documents go last, each releasing its lock (and removing its
    // lock file from the folder).
    RunOnJobs(
        group.size(), threads_, [] { return true; }, [&](size_t i, unsigned) { group[i].document.reset(); });
}

void DurableGroup::Abandon(std::vector<Waiting>& group, const std::exception* error) noexcept {
    std::string cause = "out of memory";  // short enough to need no memory
    try {
        cause = error != nullptr ? CauseOf(*error) : "an unexpected error";
    } catch (...) {
    }
    for (Waiting& w : group) {
        if (w.said) continue;
        if (!w.placed) {
            SayFailed(w, "not imported: out of memory; import it again",
                      [&] { return w.document->NotPlaced(LeftOut(cause)); });
            w.document.reset();  // its private file and lock
            continue;
        }
        // Its data was durable before its name was made: durable now, once
        // its folder is flushed, as the group would have said.
        std::optional<std::string> folderError;
        try {
            folderError = w.document->SyncFolder();
        } catch (...) {
            SayFailed(w, "in place, but its folder was not written to the disk; import it again with --force", [&] {
                return w.document->Shown() + " is in place, but its folder was not written to the disk (" + cause +
                       "); it may not survive a power cut: import it again with --force";
            });
            continue;
        }
        SayOnce(w, std::nullopt, folderError);
    }
}

template <typename MakeMessage>
void DurableGroup::SayFailed(Waiting& waiting, const char* fallback, const MakeMessage& makeMessage) noexcept {
    std::optional<std::string> failure;
    try {
        failure = makeMessage();
    } catch (...) {
    }
    if (failure) return SayOnce(waiting, failure, std::nullopt);
    waiting.said = true;
    std::fprintf(stderr, "tiffimport: %s: %s\n", waiting.document->Shown().c_str(), fallback);
    ++unsaid_;
}

void DurableGroup::SayOnce(Waiting& waiting, const std::optional<std::string>& failure,
                           const std::optional<std::string>& folderError) noexcept {
    waiting.said = true;
    try {
        waiting.document->Say(failure, folderError);
        return;
    } catch (...) {
    }
    // Said as plainly as can be done without memory; the batch fails.
    if (failure)
        std::fprintf(stderr, "tiffimport: %s\n", failure->c_str());
    else
        std::fprintf(stderr, "tiffimport: %s was written, but its report line could not be: out of memory\n",
                     waiting.document->Shown().c_str());
    ++unsaid_;
}

}  // namespace cli
