#include "tools/cli/batch/durable_group.h"

#include <map>
#include <optional>
#include <utility>

namespace cli {

void DurableGroup::Add(platform::HeldFolder folder, std::string shownFolder,
                       std::function<void(const std::string*)> say) {
    std::vector<Waiting> full;
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (waiting_.empty()) first_ = now;
        waiting_.push_back({std::move(folder), std::move(shownFolder), std::move(say)});
        if (waiting_.size() < size_ && now - first_ < maxDelay_) return;
        full.swap(waiting_);
    }
    // Outside the lock: the other jobs go on with their documents (and
    // start the next group) while this one waits for the disk.
    Complete(full);
}

void DurableGroup::Flush() {
    std::vector<Waiting> group;
    {
        std::lock_guard lock(mutex_);
        group.swap(waiting_);
    }
    Complete(group);
}

void DurableGroup::Complete(std::vector<Waiting>& group) {
    // One flush of each folder, through the first of its held handles: it
    // makes every rename done in it before it durable.
    std::map<std::string, std::optional<std::string>> flushed;
    for (const Waiting& w : group)
        if (flushed.count(w.shownFolder) == 0) flushed[w.shownFolder] = platform::SyncFolder(w.folder.Path());
    for (const Waiting& w : group) {
        const auto& error = flushed[w.shownFolder];
        w.say(error ? &*error : nullptr);
    }
    group.clear();
}

}  // namespace cli
