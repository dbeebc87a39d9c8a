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

#include "tools/cli/platform/platform.h"

namespace cli {

// The name kept beside a document while it is written (the journal's is in
// rollback_journal.h).
[[nodiscard]] std::string LockFileOf(const std::string& document);

// The writer lock of document, waiting up to waitSeconds (0: not at all)
// for another writer to finish.  None, with *error saying why, when it is
// busy, cannot be made, or an interruption came while waiting.
[[nodiscard]] std::optional<platform::HeldLock> LockForWriting(const std::string& document, unsigned waitSeconds,
                                                               std::string* error);

// The exclusive lock on the document's bytes while they are extended; none
// (and *error) when the document cannot be opened or a reader holds it
// for longer than waitSeconds.
[[nodiscard]] std::optional<platform::HeldLock> LockBytesForWriting(const std::string& document, unsigned waitSeconds,
                                                                    std::string* error);

// What a reader holds while it reads a document.
struct DocumentForReading {
    platform::HeldLock lock;
    // Set when a crashed append left the document longer than its last
    // complete image (its journal confirms it): read only this far.
    std::optional<uint64_t> readUpTo;
};

// For every command that reads a document (list, render, repair): waits up
// to waitSeconds, saying so once on stderr, while another process holds the
// document, then holds it shared while it is read.  A leftover journal is
// reported and, when the document confirms it, the document is read up to
// the end of its last complete image; a reader never changes it.  None,
// after saying why, when the wait was over or an interruption came.
// Standard input ("-") needs none of this: an unheld lock.
[[nodiscard]] std::optional<DocumentForReading> OpenForReading(const std::string& document, unsigned waitSeconds);

}  // namespace cli

#endif
