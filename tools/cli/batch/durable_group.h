// A batch makes its documents durable together.  Each document is flushed
// to the disk and renamed into place by the job that wrote it, as a single
// import does; the folder that holds the new name is then flushed once for
// many documents instead of once each: a job hands the document over with
// its folder (held open) and what to say of it, and what is said ("imported",
// the report line) is said only once its folder has been flushed.
#ifndef TOOLS_CLI_DURABLE_GROUP_H
#define TOOLS_CLI_DURABLE_GROUP_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tools/cli/platform/platform.h"

namespace cli {

class DurableGroup {
public:
    // Flushes the folders once this many documents wait, or the first of
    // them has waited maxDelay (at the end of the batch in any case).
    DurableGroup(size_t size, std::chrono::milliseconds maxDelay) : size_(size), maxDelay_(maxDelay) {}
    DurableGroup(const DurableGroup&) = delete;
    DurableGroup& operator=(const DurableGroup&) = delete;
    // Whatever still waits is flushed and said.
    ~DurableGroup() { Flush(); }

    // A document renamed into place in folder (shown as shownFolder):
    // durable, say() is called once the folder is flushed, with the reason
    // when it cannot be (the document is in place but may not survive a
    // power cut).  The job whose document fills the group flushes it.
    void Add(platform::HeldFolder folder, std::string shownFolder, std::function<void(const std::string*)> say);
    // Flushes and says whatever waits.
    void Flush();

private:
    struct Waiting {
        platform::HeldFolder folder;
        std::string shownFolder;
        std::function<void(const std::string*)> say;
    };
    static void Complete(std::vector<Waiting>& group);

    size_t size_;
    std::chrono::milliseconds maxDelay_;
    std::chrono::steady_clock::time_point first_{};
    std::mutex mutex_;
    std::vector<Waiting> waiting_;
};

}  // namespace cli

#endif
