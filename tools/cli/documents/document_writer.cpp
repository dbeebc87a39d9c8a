/*
 * Carries a document from its lock to its finished state in one of two ways. A new document is
 * written to a temporary sibling and moved to its name at the end; an existing one is extended in
 * place, under a lock on its bytes and with a journal that holds the size to go back to. Lock
 * comes first, then BeginNew or BeginAppend, then ImportPage with a Commit after each success, and
 * PutInPlace last. The steps share committedSize_: Commit moves it forward, and a failed import is
 * cut back to it.
 */
#include "tools/cli/documents/document_writer.h"

#include <filesystem>

#include "tools/cli/documents/append_check.h"
#include "tools/cli/documents/document_file.h"
#include "tools/cli/documents/document_lock.h"
#include "tools/cli/documents/output_checks.h"
#include "tools/cli/documents/sound_end.h"
#include "tools/cli/pages/failure_cause.h"
#include "tools/cli/platform/file_operations.h"
#include "tools/cli/platform/standard_streams.h"

namespace cli {
namespace {

// Two paths that lead to something other than regular files never match, even with equal device
// and inode.
bool SameFile(const platform::FileIdentity& a, const platform::FileIdentity& b) {
    return a.kind == platform::FileKind::Regular && a.kind == b.kind && a.device == b.device && a.inode == b.inode;
}

}  // namespace

std::optional<DocumentWriter> DocumentWriter::Lock(DocumentName name, const WriterSettings& settings,
                                                   std::string* error) {
    if (name.shown.empty()) name.shown = name.path;
    DocumentWriter writer(std::move(name), settings);
    writer.writerLock_ = LockForWriting(writer.name_.path, settings.waitSeconds, error);
    if (!writer.writerLock_) {
        *error = writer.AsShown(*error) + "; nothing was written";
        return std::nullopt;
    }
    // Done under the writer lock, so that the journal of a writer still at work cannot be taken
    // for a leftover one.
    const Rollback rollback = RollBackLeftoverJournalLocked(writer.name_.path, *writer.writerLock_);
    if (rollback.what == Rollback::What::Failed) {
        *error = writer.AsShown(rollback.message);
        return std::nullopt;
    }
    if (rollback.what != Rollback::What::Nothing) PrintError(writer.AsShown(rollback.message));
    return writer;
}

// Takes no writer lock and, unlike Lock, begins the new file at once, so the caller does not call
// BeginNew.
std::optional<DocumentWriter> DocumentWriter::Beside(DocumentName name, bool replaces, std::string* error) {
    if (name.shown.empty()) name.shown = name.path;
    DocumentWriter writer(std::move(name), WriterSettings{0, Durability::NotSynced});
    (void)RemoveAbandonedBeside(writer.name_.path);
    if (auto failure = writer.BeginNew(replaces)) {
        *error = *failure;
        return std::nullopt;
    }
    // The command opens it itself, as a file it has just made (never
    // through a link: platform::OpenMadeFile).
    writer.path_ = writer.sibling_->Path();
    return writer;
}

std::optional<DocumentWriter> DocumentWriter::Private(std::string* error) {
    auto file = TemporaryFile::InTempFolder("spool", platform::EntryKind::File, error);
    if (!file) return std::nullopt;
    // The temporary file serves as both the document and sibling_, so the writer owns it;
    // privateOnly_ makes PutInPlace leave it where it is.
    DocumentWriter writer(DocumentName{file->Path(), "standard output"}, WriterSettings{});
    writer.path_ = file->Path();
    writer.sibling_ = std::move(file);
    writer.privateOnly_ = true;
    return writer;
}

// The folder holds nothing since the document keeps no bytes; it is still
// made, so that a temporary folder that the filter could not use for its own
// files (a compression 2 page's rows) is said before the first page, as it
// was when the document was a file there.
std::optional<DocumentWriter> DocumentWriter::Scratch(std::string* error) {
    auto folder = ScratchFolder::Create(error);
    if (!folder) return std::nullopt;
    auto discarding = DiscardingDocument::Add(error);
    if (!discarding) return std::nullopt;
    // The name is copied here, before discarding is moved into the writer below, because that move
    // empties it.
    DocumentWriter writer(DocumentName{discarding->Name(), "the scratch document"}, WriterSettings{});
    writer.path_ = writer.name_.path;
    writer.scratch_ = std::move(folder);
    writer.discarding_.emplace(std::move(*discarding));
    writer.privateOnly_ = true;
    return writer;
}

std::optional<std::string> DocumentWriter::BeginNew(bool replaces) {
    std::string error;
    sibling_ = TemporaryFile::Beside(name_.path, &error);
    if (!sibling_) return AsShown(error);
    path_ = sibling_->Reaching();
    // Only noted here; it takes effect when PutInPlace moves the file to its name.
    replaces_ = replaces;
    return std::nullopt;
}

// Checks the content, locks the bytes and then starts the journal, so that a refusal at any step
// comes before the first import has written to the document.
std::optional<std::string> DocumentWriter::BeginAppend(unsigned readerWaitSeconds) {
    const std::string& doc = name_.shown;
    if (!BeginsWithLeadingWord(name_.path))
        return doc + " is not a document (it does not begin with 01 00); nothing was written to it";
    const AppendCheck check = CheckBeforeAppend(name_.path);
    if (check.damage)
        return doc + " is damaged: " + *check.damage +
               "; nothing was appended to it (an image after the damage could not be reached)";
    lastImage_ = check.lastImage;
    if (auto reason = CheckWritable(name_.path))
        return "cannot append to " + doc + ": " + *reason + "; it is unchanged";
    std::string error;
    // Taken before the lock and compared with the file the lock holds, so that a file put under
    // the name in between is noticed.
    appended_ = platform::Identify(name_.path);
    bytesLock_ = LockBytesForWriting(name_.path, readerWaitSeconds, &error);
    if (!bytesLock_) return AsShown(error) + "; " + doc + " is unchanged";
    // The filter writes the file held, never one that takes the name.
    path_ = bytesLock_->Reaching(name_.path);
    if (!SameFile(platform::Identify(path_), appended_))
        return doc + " was replaced by another file while it was being checked; it is unchanged";
    // Read with the bytes locked, since this size goes into the journal as the one a rollback
    // returns to.
    committedSize_ = FileSize(path_).value_or(0);
    auto journal = AppendJournal::Begin(name_.path, committedSize_, settings_.durability, &error);
    if (!journal) return AsShown(error) + "; nothing was appended to " + doc;
    journal_.emplace(std::move(*journal));
    // Stays fixed while committedSize_ grows with each commit, so that TakeBackAppended can drop
    // every image of this run.
    appendedFrom_ = committedSize_;
    if (settings_.ownBytes) {
        const FilePlace place{appended_.device, appended_.inode, appendedFrom_, journal_->Entry().tail};
        if (auto recordError = settings_.ownBytes->Began(place)) {
            journal_.reset();
            return *recordError + "; nothing was appended to " + doc;
        }
    }
    return std::nullopt;
}

// A size that cannot be read counts as the committed one, so Undo then finds nothing to cut.
uint64_t DocumentWriter::SizeNow() const { return FileSize(path_).value_or(committedSize_); }

bool DocumentWriter::StillTheSameFile() const {
    return !journal_ || SameFile(platform::Identify(name_.path), appended_);
}

PageWritten DocumentWriter::ImportPage(const FilterModule& filter, const PageRequest& request) {
    PageWritten written = ImportAsItIsOrConverted(filter, request);
    if (request.progress) request.progress->Clear();
    if (!written.Ok()) Undo(request.label);
    return written;
}

PageWritten DocumentWriter::ImportAsItIsOrConverted(const FilterModule& filter, const PageRequest& request) {
    // Stays true until the first commit, not just for the first try: if page 1 is refused, its
    // conversion and then page 2 still start the file anew. After one Commit images_ is 1 and
    // later pages are added.
    const bool newFile = !journal_ && images_ == 0;
    const auto importPath = [&](const std::string& path) {
        return filter.Import(path_, newFile ? ImportFlagNewFile : 0, path);
    };
    ImportContext context{request.label, request.progress, {}};
    const ImportScope scope(context);
    PageWritten written;
    // Kept apart because a conversion replaces written.page, and its status with it, further down.
    written.asIsStatus = importPath(request.filterSource);
    written.page.status = written.asIsStatus;
    // A document or temporary file that cannot be written is no reason to
    // convert the page.
    if (written.Ok() || FailedOnOutputSide(written, request)) return written;
    written.asIsMessage = SourceFailureText(written.asIsStatus, request.source, context, filter.Handle());
    // The converted page follows the last commit, not what the refused
    // import may have begun to write (see ImportTIFF).
    Undo(request.label);
    // Pages count from 1 in the request and from 0 in the conversion: page 3 goes in as 2.
    written.page = ConvertRefusedPage(request.source, request.page - 1, written.asIsStatus, request.conversion, context,
                                      importPath);
    if (written.Ok() || FailedOnOutputSide(written, request)) return written;
    const Status status = written.page.status;
    // If nothing was converted, the text of the first refusal stands; otherwise the text is made
    // for the status that the converted page ended with.
    const std::string text = written.page.converted.empty()
                                 ? written.asIsMessage
                                 : SourceFailureText(status, request.source, context, filter.Handle());
    written.failure = text + " (status " + StatusHex(status) + ")" + written.page.note;
    return written;
}

// On true it has already filled in failure and outputSide, so callers return written as it is.
bool DocumentWriter::FailedOnOutputSide(PageWritten& written, const PageRequest& request) const {
    auto cause = OutputSideFailure(written.page.status, request.source, request.label, name_.shown);
    if (!cause) return false;
    written.failure = AsShown(*cause);
    written.outputSide = true;
    return true;
}

void DocumentWriter::Undo(const std::string& label) {
    // A scratch document holds no commit: the next import creates it anew.
    if (discarding_) return;
    // With 5000 bytes committed and a failed import that left 7300, the file is cut to 5000; at
    // exactly 5000 there is nothing to do.
    if (SizeNow() == committedSize_) return;
    if (auto error = TruncateTo(path_, committedSize_))
        PrintError("cannot cut " + name_.shown + " back after the import of " + label + " (" + *error +
                   "); it may end in a partial image, which the next tiffimport command rolls back");
}

std::optional<std::string> DocumentWriter::Commit() {
    ++images_;
    if (journal_ && !StillTheSameFile()) return std::nullopt;  // the caller's next check stops the run
    // The new image begins where the last commit ended, so lastImage_ must take the old size
    // before it changes: growing from 5000 to 9000 bytes gives lastImage_ 5000 and committedSize_
    // 9000.
    lastImage_ = committedSize_;
    committedSize_ = SizeNow();
    if (!journal_) return std::nullopt;
    if (!settings_.ownBytes) return journal_->Commit(committedSize_);
    return journal_->Commit(committedSize_,
                            [this](uint64_t end, uint32_t tail) { return settings_.ownBytes->Durable(end, tail); });
}

void DocumentWriter::TakeBackAppended() {
    if (!journal_ || committedSize_ == appendedFrom_) return;
    // Journal first: a crash between the two leaves a journal that names
    // where the append began, never one past the document's end.
    if (auto error = journal_->Commit(appendedFrom_)) {
        PrintError("cannot take back the images just added to " + name_.shown + " (" + AsShown(*error) +
                   "); the next tiffimport command that writes it rolls back the last one");
        return;
    }
    // Set back before Undo, which cuts the file to this size.
    committedSize_ = appendedFrom_;
    images_ = 0;
    Undo("the images just added");
}

// An append is already in its place, so it only leaves records and returns before the move. The
// rest is for a new document, which gets its name here.
std::optional<std::string> DocumentWriter::PutInPlace(Flushing flushing) {
    // The next append checks only the last image of a document unchanged
    // since.
    if (journal_ && settings_.ownBytes && images_ > 0) {
        const FilePlace place{appended_.device, appended_.inode, committedSize_, journal_->Entry().tail};
        if (auto recordError = settings_.ownBytes->Whole(place, true)) {
            TakeBackAppended();
            return *recordError + "; " + name_.shown + " is unchanged";
        }
    }
    // Recorded only if the name still leads to the file written and that file ends at the last
    // commit; otherwise the next append would skip the whole check on the word of a record that
    // does not fit the document.
    if (journal_ && StillTheSameFile() && SizeNow() == committedSize_) RecordSoundEnd(name_.path, path_, lastImage_);
    if (!sibling_ || privateOnly_) return std::nullopt;
    // With no image committed nothing is moved, so a document already under the name stays as it
    // was.
    if (images_ == 0) {
        sibling_.reset();
        return std::nullopt;
    }
    const bool sync = settings_.durability == Durability::Synced && flushing == Flushing::Now;
    std::optional<std::string> error;
    // Before the move, so that after a power cut the name does not lead to a file whose bytes
    // never reached the disk.
    if (sync) error = platform::SyncFile(path_);
    if (!error && settings_.ownBytes) {
        const platform::FileIdentity made = platform::Identify(path_);
        error = settings_.ownBytes->Whole({made.device, made.inode, SizeNow(), 0}, false);
        if (error) {
            sibling_.reset();
            return *error + "; " + name_.shown + " was not created";
        }
    }
    if (!error) error = MoveInto(sibling_->Path(), name_.path, replaces_ ? Replace::Allowed : Replace::Never);
    if (error) {
        sibling_.reset();
        return NotPlaced(*error);
    }
    // Only after the move has succeeded: until then each failure drops sibling_, and from here on
    // the file is the document.
    sibling_->Keep();
    if (sync) {
        // The document already has its name at this point, so a failure here is printed and not
        // returned.
        if (auto syncError = platform::SyncFolder(FolderOf(name_.path)))
            PrintError(FolderNotDurable(name_.shown, AsShown(*syncError)));
    }
    return std::nullopt;
}

std::string FolderNotDurable(const std::string& document, const std::string& reason) {
    return "cannot write the folder of " + document + " to the disk: " + reason + "; it may not survive a power cut";
}

std::string DocumentWriter::NotPlaced(const std::string& reason) const {
    return "cannot " + std::string(replaces_ ? "replace " : "create ") + name_.shown + ": " + AsShown(reason);
}

// Puts the shown folder in place of the real one throughout a message. With path /real/out/a and
// shown name out/a, "cannot open /real/out/a" becomes "cannot open out/a".
std::string ShownAs(const DocumentName& name, std::string text) {
    const std::string held = std::filesystem::path(name.path).parent_path().string();
    const std::string shown = std::filesystem::path(name.shown).parent_path().string();
    // An empty folder would match at every position of the text, so it is left alone.
    if (held == shown || held.empty()) return text;
    // The search goes on behind the inserted text. With /d shown as /x/d, starting again at the
    // same place would find /d inside the replacement and never end.
    for (size_t at = text.find(held); at != std::string::npos; at = text.find(held, at + shown.size()))
        text.replace(at, held.size(), shown);
    return text;
}

}  // namespace cli
