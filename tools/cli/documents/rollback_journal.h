// Crash safety of appending, as SQLite's rollback journal does it: before
// the first byte is appended, DOC.journal records the document's size and
// is made durable; after each complete image is durable, the journal moves
// on to the new size; when the command ends it is removed.  A journal found
// by a later command means that command crashed or lost power while
// appending.
//
// A journal found on disk is evidence, never an order: anyone who can write
// the folder can put a file of that name there, and a document restored
// from a backup keeps its name and file number.  A writer cuts the document
// back only to a size the document's own records confirm (the end of a
// complete, sound image, with an unfinished append after it), and only when
// the journal names this very file (device, file number, and a CRC-32 of
// the bytes before the size it names); readers never change anything.
#ifndef TOOLS_CLI_ROLLBACK_JOURNAL_H
#define TOOLS_CLI_ROLLBACK_JOURNAL_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tools/cli/platform/platform.h"
#include "tools/document/byte_source.h"

namespace cli {

// The journal kept beside a document while it is appended to.
[[nodiscard]] std::string JournalOf(const std::string& document);

enum class Durability { Synced, NotSynced };  // NotSynced: --no-sync

// What one journal line records.
struct JournalEntry {
    unsigned version = 2;  // 1: written by earlier releases, without device and tail
    uint64_t size = 0;     // the end of the document's last complete image
    uint64_t device = 0;
    uint64_t file = 0;  // the document's file (inode) number
    uint32_t tail = 0;  // CRC-32 of the (up to) 64 KiB before size
};

// The line that records entry, and the entry a line records (none unless
// it reads back whole, CRC and all).
[[nodiscard]] std::string JournalLine(const JournalEntry& entry);
[[nodiscard]] std::optional<JournalEntry> ParseJournalLine(const std::string& text);

class AppendJournal {
public:
    // Writes the journal of document at its present size.  None, with
    // *error, when the journal cannot be written (or its name is taken).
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
    // its new size; beforeRecording, when given, is told that size and its
    // tail CRC in between, and an error from it leaves the journal as it was.
    using BeforeRecording = std::function<std::optional<std::string>(uint64_t size, uint32_t tail)>;
    [[nodiscard]] std::optional<std::string> Commit(uint64_t size, const BeforeRecording& beforeRecording = {});
    // What the journal records now.
    [[nodiscard]] const JournalEntry& Entry() const { return entry_; }

private:
    AppendJournal(std::string document, document::FileSource bytes, JournalEntry entry, platform::OwnFile file,
                  Durability durability)
        : document_(std::move(document)),
          bytes_(std::move(bytes)),
          entry_(entry),
          file_(std::move(file)),
          durability_(durability) {}
    std::string document_;
    // The document as opened when the journal began: the tail CRC is read
    // from this file, whatever takes its name meanwhile.
    std::optional<document::FileSource> bytes_;
    JournalEntry entry_;
    // Written through the descriptor it was created with, never by name
    // again: a link put in its place later is never written through.
    std::optional<platform::OwnFile> file_;
    Durability durability_;
    bool active_ = true;
};

// A leftover journal, judged against the document it stands beside.
struct JournalEvidence {
    enum class What {
        None,          // no journal
        Torn,          // a regular file that is no whole journal line: torn while the document was complete
        NothingAdded,  // the document has the size the journal names
        Unfinished,    // confirmed: the first `size` bytes are whole images, then an unfinished append
        Unconfirmed,   // the document does not confirm it: nothing may be done
    } what = What::None;
    uint64_t size = 0;    // Unfinished: the end of the last complete image
    uint64_t actual = 0;  // Unfinished: the document's size now
    std::string message;  // Unconfirmed: what was found, naming the journal
};
[[nodiscard]] JournalEvidence JudgeLeftoverJournal(const std::string& document);
// What a leftover journal of document records; none when there is none or
// it is no whole journal line in a regular file.
[[nodiscard]] std::optional<JournalEntry> ReadLeftoverJournal(const std::string& document);
// The same judgement of a cut that another record names (the watch's):
// entry's file number (and device, from version 2 on its tail CRC) must be
// the document's, its size the end of a sound image with at most
// wholeImagesAfter complete images after it (a journal's cut: one, the
// image an append was writing; a cut whose every byte after it the caller
// knows its own: any number).
[[nodiscard]] JournalEvidence JudgeCut(const std::string& document, const JournalEntry& entry,
                                       unsigned wholeImagesAfter = 1);

struct Rollback {
    // Removed: a journal torn while the document's end was complete went.
    enum class What { Nothing, RolledBack, Removed, Failed } what = What::Nothing;
    std::string message;  // unless Nothing, naming the document
};

// For a command that holds the document's writer lock, before it writes:
// rolls back an append that a crashed command left unfinished, when the
// document confirms it, and removes the private files such a command left
// beside the document.  Those are looked for only when writerLock found its
// lock file left by a killed holder (no private file outlives its lock
// file), so that a folder of many documents is not listed on every write.
// Failed (nothing changed) when the journal is not the document's own.
[[nodiscard]] Rollback RollBackLeftoverJournalLocked(const std::string& document, const platform::HeldLock& writerLock);

}  // namespace cli

#endif
