#include "tools/cli/platform/job_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace cli {

void RunOnJobs(size_t count, unsigned jobs, const std::function<bool()>& mayStart,
               const std::function<void(size_t index, unsigned job)>& work) {
    std::atomic<size_t> next{0};
    const auto run = [&](unsigned job) {
        while (mayStart()) {
            const size_t index = next++;
            if (index >= count) return;
            work(index, job);
        }
    };
    const unsigned threads = static_cast<unsigned>(std::min<size_t>(std::max(jobs, 1u), count));
    if (threads <= 1) {
        run(0);
        return;
    }
    std::vector<std::jthread> workers;
    try {
        workers.reserve(threads);
        for (unsigned job = 0; job < threads; ++job) workers.emplace_back(run, job);
    } catch (const std::exception&) {
        // A job that cannot be started (no thread, no memory) leaves its
        // share to those that run and to this thread, as the next job.
        run(static_cast<unsigned>(workers.size()));
    }
}

}  // namespace cli
