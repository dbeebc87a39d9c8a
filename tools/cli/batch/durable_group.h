// A batch makes its documents durable together.  A job writes a document
// whole in its private file and hands it over (with its writer, which holds
// the document's lock and the private file, its folder, held open, and what
// to say of it), then goes on with its next source.  A thread of the group
// takes what waits: it makes all the private files durable at once
// (platform::SyncFilesTogether: one flush of the file system where a flush
// of each file would commit ext4's journal once per document), renames each
// into place, flushes each folder once, and only then says each document
// ("imported", the report line).  A crash at any point leaves under each
// name the document it had, none, or the complete new one; whatever was said
// to be written is durable.  A step that throws (no memory, no thread) fails
// the documents it leaves not durable, each said with why, and the group
// goes on with the next.
#ifndef TOOLS_CLI_DURABLE_GROUP_H
#define TOOLS_CLI_DURABLE_GROUP_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace cli {

// A group is taken once this many documents wait, or they hold this many
// bytes, or the first of them has waited delay (at the end in any case).
struct GroupBounds {
    size_t documents = 64;
    uint64_t bytes = 0;
    std::chrono::milliseconds delay{1000};
};

// A document written whole and committed in its private file, not yet in
// place.  Dropping it drops the private file (unless it was placed) and
// releases the document's lock.  The batch's works on the disk; a test's
// may fail or throw at any step.
class PendingDocument {
public:
    virtual ~PendingDocument() = default;
    [[nodiscard]] virtual const std::string& Shown() const = 0;  // how messages name it
    [[nodiscard]] virtual const std::string& Path() const = 0;   // its private file
    [[nodiscard]] virtual uint64_t Bytes() const = 0;
    // The private files of a group (this one's among them) made durable
    // together: one result per file, none when durable, else why not.
    [[nodiscard]] virtual std::vector<std::optional<std::string>> SyncTogether(
        const std::vector<std::string>& files) const = 0;
    // Renames the durable private file into place; the whole message if not.
    [[nodiscard]] virtual std::optional<std::string> Place() = 0;
    // Makes the new entries of its folder durable (those of the other
    // documents placed there too); why not.
    [[nodiscard]] virtual std::optional<std::string> SyncFolder() const = 0;
    // The whole message for a document that was not put in place for reason.
    [[nodiscard]] virtual std::string NotPlaced(const std::string& reason) const = 0;
    // Called once: failure, the whole message, when it was not put in
    // place; folderError when it is in place but its folder could not be
    // flushed, so it may not survive a power cut.
    virtual void Say(const std::optional<std::string>& failure, const std::optional<std::string>& folderError) = 0;
};

// What an exception says as the cause of a failure: "out of memory", or
// the system's words for a thread or lock it refused.
[[nodiscard]] std::string CauseOf(const std::exception& error);
// The reason of a document left out for cause before it was durable.
[[nodiscard]] std::string LeftOut(const std::string& cause);

class DurableGroup {
public:
    // threads: how many put a group's documents in place at once.  Throws
    // std::system_error when its thread cannot be started.
    DurableGroup(GroupBounds bounds, unsigned threads);
    DurableGroup(const DurableGroup&) = delete;
    DurableGroup& operator=(const DurableGroup&) = delete;
    // Finish().
    ~DurableGroup();

    // Waits while a full group waits behind the one being made durable, so
    // that at most two groups are held, then takes the document.  When it
    // throws (std::bad_alloc, std::system_error) it has not taken it:
    // document is left to the caller.
    void Add(std::unique_ptr<PendingDocument>&& document);
    // Makes durable and says whatever waits, and ends the group's thread.
    void Finish();
    // How many documents could not be said as they should (saying threw):
    // each got a line of its own on stderr, and the batch has failed.
    [[nodiscard]] size_t Unsaid() const;

private:
    struct Waiting {
        std::unique_ptr<PendingDocument> document;
        bool placed = false;
        bool said = false;
    };
    [[nodiscard]] bool Full() const;  // with mutex_ held
    void Run();
    void Complete(std::vector<Waiting>& group);
    // After a step of Complete threw: whatever is not said is said, as
    // durable if it is, else as failed for cause.
    void Abandon(std::vector<Waiting>& group, const std::exception* error) noexcept;
    void SayOnce(Waiting& waiting, const std::optional<std::string>& failure,
                 const std::optional<std::string>& folderError) noexcept;
    // Says waiting failed with the message made, or, when making it
    // throws, with fallback.
    template <typename MakeMessage>
    void SayFailed(Waiting& waiting, const char* fallback, const MakeMessage& makeMessage) noexcept;

    GroupBounds bounds_;
    unsigned threads_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;  // to the group's thread: a group may be due
    std::condition_variable room_;   // to the jobs: the waiting group was taken
    std::vector<Waiting> waiting_;
    uint64_t bytes_ = 0;
    std::chrono::steady_clock::time_point first_{};
    bool finishing_ = false;
    std::atomic<size_t> unsaid_{0};
    std::thread thread_;  // last: started once the rest is made
};

}  // namespace cli

#endif
