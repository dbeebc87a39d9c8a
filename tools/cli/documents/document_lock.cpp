#include "tools/cli/documents/document_lock.h"

#include <chrono>

#include "tools/cli/documents/document_file.h"
#include "tools/cli/console/exit_status.h"
#include "tools/cli/documents/rollback_journal.h"
#include "tools/cli/platform/standard_streams.h"

namespace cli {
namespace {

using platform::HeldLock;
using platform::LockFile;
using platform::LockKind;
using platform::LockResult;

// Short enough that a waiting command starts soon after the other ends.
constexpr unsigned PollMilliseconds = 20;

std::string Seconds(unsigned n) { return std::to_string(n) + (n == 1 ? " second" : " seconds"); }

// Tries until locked, failed, interrupted or waitSeconds are over.
LockResult LockWaiting(const std::string& path, LockKind kind, LockFile file, unsigned waitSeconds, HeldLock* lock,
                       std::string* reason) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    for (;;) {
        const LockResult result = platform::TryLock(path, kind, file, lock, reason);
        if (result != LockResult::Busy) return result;
        if (platform::InterruptingSignal() != 0 || std::chrono::steady_clock::now() >= deadline) return result;
        platform::SleepUnlessInterrupted(PollMilliseconds);
    }
}

}  // namespace

std::string LockFileOf(const std::string& document) { return document + ".lock"; }

namespace {

// Why the writer lock cannot be had, naming the lock file when it is at
// fault: one planted there (a link, a FIFO, another user's file) must not
// read as though the document could not be made.
std::string LockFailure(const std::string& document, const std::string& reason) {
    const std::string lockFile = LockFileOf(document);
    // The lock file is the first thing made beside the document, so this
    // is where a missing folder shows.
    if (!PathExists(lockFile)) {
        if (reason == "no such directory") return "cannot create " + document + ": " + reason;
        return "cannot create the lock file " + lockFile + " beside " + document + ": " + reason;
    }
    return "cannot use the lock file " + lockFile + ": " + reason + "; a lock file is a regular file that " +
           "tiffimport makes and removes: remove " + lockFile + " if no tiffimport command is writing " + document;
}

std::string LockedBy(const std::string& document, const std::string& lockFile, unsigned waitSeconds) {
    const std::string look = "look for it with `fuser " + lockFile + "`";
    if (waitSeconds == 0) return document + " is locked by another process; give --wait SECONDS or " + look;
    return document + " is still locked by another process after " + Seconds(waitSeconds) + "; " + look;
}

}  // namespace

std::optional<HeldLock> LockForWriting(const std::string& document, unsigned waitSeconds, std::string* error) {
    HeldLock lock;
    std::string reason;
    switch (LockWaiting(LockFileOf(document), LockKind::Exclusive, LockFile::Create, waitSeconds, &lock, &reason)) {
    case LockResult::Locked: return lock;
    case LockResult::Failed: *error = LockFailure(document, reason); return std::nullopt;
    case LockResult::Busy: break;
    }
    if (platform::InterruptingSignal() != 0)
        *error = "interrupted while waiting for another process to finish writing " + document;
    else
        *error = LockedBy(document, LockFileOf(document), waitSeconds);
    return std::nullopt;
}

std::optional<HeldLock> LockBytesForWriting(const std::string& document, unsigned waitSeconds, std::string* error) {
    HeldLock lock;
    std::string reason;
    switch (LockWaiting(document, LockKind::Exclusive, LockFile::MustExist, waitSeconds, &lock, &reason)) {
    case LockResult::Locked: return lock;
    case LockResult::Failed: *error = "cannot open " + document + ": " + reason; return std::nullopt;
    case LockResult::Busy: break;
    }
    *error = platform::InterruptingSignal() != 0 ? "interrupted while waiting for the readers of " + document
                                                 : LockedBy(document, document, waitSeconds);
    return std::nullopt;
}

std::optional<DocumentForReading> OpenForReading(const std::string& document, unsigned waitSeconds) {
    DocumentForReading reading;
    if (IsStandardStream(document)) return reading;  // a private copy: no one else writes it
    std::string reason;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    for (bool said = false;; said = true) {
        const LockResult result =
            platform::TryLock(document, LockKind::Shared, LockFile::MustExist, &reading.lock, &reason);
        // Not held when the document cannot be opened: the reader says why.
        if (result != LockResult::Busy) break;
        if (platform::InterruptingSignal() != 0) {
            PrintError("interrupted while waiting for another process to finish with " + document);
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            PrintError(LockedBy(document, document, waitSeconds));
            return std::nullopt;
        }
        if (!said) PrintError("waiting for another process to finish writing " + document);
        platform::SleepUnlessInterrupted(PollMilliseconds);
    }
    // Held shared, no writer is extending the document: a journal now is
    // one a crashed writer left.  Only a writer acts on it.
    const JournalEvidence evidence = JudgeLeftoverJournal(document);
    if (evidence.what == JournalEvidence::What::Unfinished) {
        PrintError(document + " ends in an unfinished append (" + JournalOf(document) + "): reading its first " +
                   std::to_string(evidence.size) + " of " + std::to_string(evidence.actual) +
                   " bytes, to the end of its last complete image; the next import into " + document +
                   " rolls the rest back");
        reading.readUpTo = evidence.size;
    } else if (evidence.what == JournalEvidence::What::Unconfirmed) {
        PrintError(evidence.message);
    } else if (evidence.what == JournalEvidence::What::Torn) {
        PrintError(JournalOf(document) + " holds no whole journal line (one torn by a crash, which leaves " + document +
                   " complete): reading " + document + " whole; the next import into it removes the journal");
    }
    return reading;
}

}  // namespace cli
