// Crash safety of appending, as SQLite's rollback journal does it: before
// the first byte is appended, DOC.journal records the document's size and
// is made durable; after each complete image is durable, the journal moves
// on to the new size; when the command ends it is removed.  A journal found
// by a later command means that command crashed or lost power while
// appending: the document is cut back to the size recorded, which is the end
// of its last complete image.
#ifndef TOOLS_CLI_ROLLBACK_JOURNAL_H
#define TOOLS_CLI_ROLLBACK_JOURNAL_H

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

enum class Durability { Synced, NotSynced };  // NotSynced: --no-sync

class AppendJournal {
public:
    // Writes the journal of document at its present size.  None, with
    // *error, when the journal cannot be written.
    [[nodiscard]] static std::optional<AppendJournal> Begin(const std::string& document, uint64_t size,
                                                           Durability durability, std::string* error);
    AppendJournal(AppendJournal&& other) noexcept;
    AppendJournal& operator=(AppendJournal&&) = delete;
    AppendJournal(const AppendJournal&) = delete;
    AppendJournal& operator=(const AppendJournal&) = delete;
    // Cuts back whatever follows the last commit, then removes the journal;
    // keeps it when the document cannot be cut back, for the next command.
    ~AppendJournal();

    // After an image is complete: makes the document durable, then records
    // its new size.
    [[nodiscard]] std::optional<std::string> Commit(uint64_t size);

private:
    AppendJournal(std::string document, uint64_t size, uint64_t file, Durability durability)
        : document_(std::move(document)), committed_(size), file_(file), durability_(durability) {}
    std::string document_;
    uint64_t committed_;
    uint64_t file_;  // the document's file number
    Durability durability_;
    bool active_ = true;
};

struct Rollback {
    // Dropped: the journal was of another file, since replaced by this one.
    enum class What { Nothing, RolledBack, Dropped, Failed } what = What::Nothing;
    std::string message;  // unless Nothing, naming the document
};

// For every command that opens a document, before it reads or writes it:
// rolls back an append that a crashed command left unfinished, and removes
// the private files such a command left beside the document.  Does nothing
// while another command is writing the document, or when no writer left a
// lock file or journal.
[[nodiscard]] Rollback RollBackLeftoverJournal(const std::string& document);

// The same for a caller that holds the document's writer lock.
[[nodiscard]] Rollback RollBackLeftoverJournalLocked(const std::string& document);

}  // namespace cli

#endif
