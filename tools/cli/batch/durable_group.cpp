#include "tools/cli/batch/durable_group.h"

#include <map>
#include <utility>

#include "tools/cli/platform/file_operations.h"
#include "tools/cli/platform/job_threads.h"

namespace cli {

DurableGroup::DurableGroup(GroupBounds bounds, unsigned threads)
    : bounds_(bounds), threads_(threads), thread_([this] { Run(); }) {}

DurableGroup::~DurableGroup() { Finish(); }

bool DurableGroup::Full() const {
    return waiting_.size() >= bounds_.documents || (bounds_.bytes != 0 && bytes_ >= bounds_.bytes);
}

void DurableGroup::Add(DocumentWriter writer, platform::HeldFolder folder, Say say) {
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return !Full(); });
        if (waiting_.empty()) first_ = std::chrono::steady_clock::now();
        bytes_ += writer.Bytes();
        waiting_.push_back({std::move(folder), std::move(writer), std::move(say)});
    }
    ready_.notify_one();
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
        Complete(group);
        lock.lock();
    }
}

void DurableGroup::Complete(std::vector<Waiting>& group) const {
    if (group.empty()) return;
    // The private files, made durable together (through the first one's
    // folder: the batch writes on one file system, and a file elsewhere is
    // flushed on its own).
    std::vector<std::string> files;
    for (const Waiting& w : group) files.push_back(w.writer->Path());
    const auto synced = platform::SyncFilesTogether(group.front().folder, files);
    // Then their names, on the batch's threads: each is a change to a
    // folder, about as costly as the flush of all the files.
    std::vector<std::optional<std::string>> failures(group.size());
    RunOnJobs(
        group.size(), threads_, [] { return true; },
        [&](size_t i, unsigned) {
            failures[i] =
                synced[i] ? group[i].writer->NotPlaced(*synced[i]) : group[i].writer->PutInPlace(Flushing::ByCaller);
        });
    // One flush of each folder for all of them.
    std::map<std::string, size_t> folders;  // shown folder -> the first document placed there
    for (size_t i = 0; i < group.size(); ++i)
        if (!failures[i]) folders.emplace(FolderOf(group[i].writer->Shown()), i);
    std::map<std::string, std::optional<std::string>> folderErrors;
    for (const auto& [shown, first] : folders) folderErrors[shown] = platform::SyncFolder(group[first].folder.Path());
    for (size_t i = 0; i < group.size(); ++i)
        group[i].say(failures[i], failures[i] ? std::nullopt : folderErrors[FolderOf(group[i].writer->Shown())]);
    // The writers go last, each releasing its document's lock (and
    // removing its lock file from the folder).
    RunOnJobs(
        group.size(), threads_, [] { return true; }, [&](size_t i, unsigned) { group[i].writer.reset(); });
    group.clear();
}

}  // namespace cli
