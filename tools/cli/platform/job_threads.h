// Work on several threads at once: a batch's sources, a watch's settled
// files.  Each index is handed out once, in order, to the next free job.
#ifndef TOOLS_CLI_JOB_THREADS_H
#define TOOLS_CLI_JOB_THREADS_H

#include <cstddef>
#include <functional>

namespace cli {

// Runs work(index, job) for the indices below count on up to jobs threads
// (job below jobs: the one running it, so that each job can keep its own
// files); a next index is handed out only while mayStart() holds.  Returns
// once every started one has ended.  One job runs on the calling thread, and
// so does the work of jobs whose threads cannot be started.
void RunOnJobs(size_t count, unsigned jobs, const std::function<bool()>& mayStart,
               const std::function<void(size_t index, unsigned job)>& work);

}  // namespace cli

#endif
