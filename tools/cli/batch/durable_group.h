// A batch makes its documents durable together.  A job writes a document
// whole in its private file and hands it over with its writer (which holds
// the document's lock and the private file), its folder (held open) and what
// to say of it, then goes on with its next source.  A thread of the group
// takes what waits: it makes all the private files durable at once
// (platform::SyncFilesTogether: one flush of the file system where a flush
// of each file would commit ext4's journal once per document), renames each
// into place, flushes each folder once, and only then says each document
// ("imported", the report line).  A crash at any point leaves under each
// name the document it had, none, or the complete new one; whatever was said
// to be written is durable.
#ifndef TOOLS_CLI_DURABLE_GROUP_H
#define TOOLS_CLI_DURABLE_GROUP_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/cli/documents/document_writer.h"
#include "tools/cli/platform/platform.h"

namespace cli {

// A group is taken once this many documents wait, or they hold this many
// bytes, or the first of them has waited delay (at the end in any case).
struct GroupBounds {
    size_t documents = 64;
    uint64_t bytes = 0;
    std::chrono::milliseconds delay{1000};
};

class DurableGroup {
public:
    // failure: the document was not put in place (the whole message);
    // folderError: it is in place, but its folder could not be flushed, so
    // it may not survive a power cut.
    using Say =
        std::function<void(const std::optional<std::string>& failure, const std::optional<std::string>& folderError)>;

    // threads: how many put a group's documents in place at once.
    DurableGroup(GroupBounds bounds, unsigned threads);
    DurableGroup(const DurableGroup&) = delete;
    DurableGroup& operator=(const DurableGroup&) = delete;
    // Finish().
    ~DurableGroup();

    // A document written whole and committed, not yet in place.  Waits
    // while a full group waits behind the one being made durable, so that
    // at most two groups are held.
    void Add(DocumentWriter writer, platform::HeldFolder folder, Say say);
    // Makes durable and says whatever waits, and ends the group's thread.
    void Finish();

private:
    // The writer reaches the document through the folder, so it goes first.
    struct Waiting {
        platform::HeldFolder folder;
        std::optional<DocumentWriter> writer;
        Say say;
    };
    [[nodiscard]] bool Full() const;  // with mutex_ held
    void Run();
    void Complete(std::vector<Waiting>& group) const;

    GroupBounds bounds_;
    unsigned threads_;
    std::mutex mutex_;
    std::condition_variable ready_;  // to the group's thread: a group may be due
    std::condition_variable room_;   // to the jobs: the waiting group was taken
    std::vector<Waiting> waiting_;
    uint64_t bytes_ = 0;
    std::chrono::steady_clock::time_point first_{};
    bool finishing_ = false;
    std::thread thread_;  // last: started once the rest is made
};

}  // namespace cli

#endif
