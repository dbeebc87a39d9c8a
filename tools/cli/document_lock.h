// One writer per document at a time, and readers that never see an image
// half written.  Writers hold an exclusive lock on a lock file beside the
// document, DOC.lock, which exists only while it is held (or until the
// next command after a crash); a lock file works for a document that does
// not exist yet.  While a writer extends the document in place it also
// holds an exclusive lock on the document itself, which readers take shared.
#ifndef TOOLS_CLI_DOCUMENT_LOCK_H
#define TOOLS_CLI_DOCUMENT_LOCK_H

#include <optional>
#include <string>

#include "tools/cli/platform.h"

namespace cli {

// The names kept beside a document while it is written.
[[nodiscard]] std::string LockFileOf(const std::string& document);
[[nodiscard]] std::string JournalOf(const std::string& document);

// The writer lock of document, waiting up to waitSeconds (0: not at all)
// for another writer to finish.  None, with *error saying why, when it is
// busy, cannot be made, or an interruption came while waiting.
[[nodiscard]] std::optional<platform::HeldLock> LockForWriting(const std::string& document, unsigned waitSeconds,
                                                             std::string* error);

// The exclusive lock on the document's bytes while they are extended; none
// (and *error) when the document cannot be opened or a reader holds it
// for longer than waitSeconds.
[[nodiscard]] std::optional<platform::HeldLock> LockBytesForWriting(const std::string& document,
                                                                  unsigned waitSeconds, std::string* error);

// For every command that reads a document (list, render): first rolls
// back an append that a crashed command left unfinished, saying so on
// stderr, then waits for and holds the shared lock as WaitToRead does.
// None, after saying why, when the rollback failed or an interruption came.
// Standard input ("-") needs neither: an unheld lock.
[[nodiscard]] std::optional<platform::HeldLock> OpenForReading(const std::string& document);

// Waits, saying so once on stderr, while a writer is
// extending the document, and holds the document shared while it is read.
// The lock is not held when the document cannot be opened (the reader says
// why itself); none when an interruption came while waiting.
[[nodiscard]] std::optional<platform::HeldLock> WaitToRead(const std::string& document);

}  // namespace cli

#endif
