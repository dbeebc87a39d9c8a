/*
 * Takes the locks that keep writers of a document apart and readers off it while it is extended.
 * Both writer functions go through one polling loop, LockWaiting, and turn its result into a held
 * lock or a message. Readers come in through OpenForReading, which deals with a leftover journal
 * before WaitToRead asks for the shared lock. That second loop has no deadline: while the document
 * stays busy, only an interruption ends it.
 */
#include "tools/cli/document_lock.h"

#include <chrono>

#include "tools/cli/exit_status.h"
#include "tools/cli/rollback_journal.h"
#include "tools/cli/standard_streams.h"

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
    // A steady clock, so that setting the system time neither stretches nor cuts the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    for (;;) {
        const LockResult result = platform::TryLock(path, kind, file, lock, reason);
        if (result != LockResult::Busy) return result;
        // The deadline is looked at after a try, so waitSeconds 0 still makes one attempt; 1
        // second with pauses of 20 ms gives about 50.
        if (platform::InterruptingSignal() != 0 || std::chrono::steady_clock::now() >= deadline) return result;
        platform::SleepUnlessInterrupted(PollMilliseconds);
    }
}

}  // namespace

std::string LockFileOf(const std::string& document) { return document + ".lock"; }
std::string JournalOf(const std::string& document) { return document + ".journal"; }

std::optional<HeldLock> LockForWriting(const std::string& document, unsigned waitSeconds, std::string* error) {
    HeldLock lock;
    std::string reason;
    switch (LockWaiting(LockFileOf(document), LockKind::Exclusive, LockFile::Create, waitSeconds, &lock, &reason)) {
    case LockResult::Locked: return lock;
    case LockResult::Failed:
        // The lock file is the first thing made beside the document, so
        // this is where a missing or read-only folder shows.
        *error = "cannot create " + document + ": " + reason;
        return std::nullopt;
    case LockResult::Busy: break;
    }
    // Busy comes back both when the wait ran out and when a signal ended it, so the signal is
    // asked for again to choose the message.
    if (platform::InterruptingSignal() != 0)
        *error = "interrupted while waiting for another process to finish writing " + document;
    else if (waitSeconds == 0)
        *error = document + " is being written by another process; try again when it is done, or give --wait SECONDS";
    else
        *error = document + " is still being written by another process after " + Seconds(waitSeconds);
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
                                                 : document + " is being read by another process; try again later";
    return std::nullopt;
}

std::optional<HeldLock> OpenForReading(const std::string& document) {
    if (IsStandardStream(document)) return HeldLock();  // a private copy: no one else writes it
    const Rollback rollback = RollBackLeftoverJournal(document);
    if (rollback.what != Rollback::What::Nothing) PrintError(rollback.message);
    // The message is already printed. After a failed rollback no lock is asked for, while a
    // successful one goes on to the wait.
    if (rollback.what == Rollback::What::Failed) return std::nullopt;
    return WaitToRead(document);
}

std::optional<HeldLock> WaitToRead(const std::string& document) {
    HeldLock lock;
    std::string reason;
    bool said = false;
    for (;;) {
        // Anything but Busy leaves here, a failure included, so a caller must not take a returned
        // value as proof that the lock is held.
        if (platform::TryLock(document, LockKind::Shared, LockFile::MustExist, &lock, &reason) != LockResult::Busy)
            return lock;
        if (platform::InterruptingSignal() != 0) return std::nullopt;
        if (!said) PrintError("waiting for another process to finish writing " + document);
        said = true;
        platform::SleepUnlessInterrupted(PollMilliseconds);
    }
}

}  // namespace cli
