/*
 * Keeps a one-line journal beside a document during an append, so that the document can be cut
 * back to the end of its last committed image. AppendJournal::Begin records the starting size,
 * Commit moves the record on after an image, and the destructor cuts off what follows the last
 * commit. After a crash, RollBackLeftoverJournalLocked parses the leftover line, has it judged
 * against the document, and truncates only when the document's own images confirm the cut. A
 * doubtful journal leaves both files as they are, with a message for the user.
 */
#include "tools/cli/documents/rollback_journal.h"

#include <cinttypes>
#include <cstdio>
#include <new>
#include <utility>

#include "tools/cli/documents/document_file.h"
#include "tools/cli/documents/evidence_line.h"
#include "tools/cli/platform/temporary_files.h"
#include "tools/document/byte_source.h"
#include "tools/document/document_reader.h"

namespace cli {

// The name is derived from the document's alone, x.vdoc giving x.vdoc.journal, so a later run
// finds the journal without any other record.
std::string JournalOf(const std::string& document) { return document + ".journal"; }
namespace {

// One short line, rewritten in place (see evidence_line.h).  Appending
// starts only once a valid journal is durable, and a new size is recorded
// only once the image before it is durable; so a journal that does not read
// back whole was torn while the document's end was complete.
constexpr const char* Magic = "tiffimport rollback journal";
// Longer than any line of either version.
constexpr size_t MaxJournalBytes = 256;

// Where the journalled size falls among the document's images, read as
// the streaming check reads them.
class CutPoint final : public document::DocumentVisitor {
public:
    CutPoint(uint64_t cut, unsigned wholeAllowed) : cut_(cut), wholeAllowed_(wholeAllowed) {}
    bool Found(const document::Finding& finding) override {
        // Damage at or after the cut is expected from an interrupted append and does not count
        // against it; only damage before it does.
        if (finding.offset < cut_) damagedBefore_ = true;
        return true;
    }
    // With a cut at 1000, an image ending at 1000 sets atImageEnd_, and an undamaged one beginning
    // at 1000 or later raises wholeAfter_. An image from 900 to 1100 does neither, so a cut inside
    // an image stays unconfirmed. With one whole image allowed, the second one after the cut
    // returns false.
    bool OnImage(size_t, const document::Image& image) override {
        if (image.end <= cut_) {
            if (image.problem) damagedBefore_ = true;
            if (image.end == cut_) atImageEnd_ = true;
        } else if (image.graphicOffset >= cut_ && !image.problem) {
            ++wholeAfter_;
        }
        return wholeAfter_ <= wholeAllowed_;  // enough to know the rest is no unfinished append
    }
    [[nodiscard]] bool Confirmed() const { return atImageEnd_ && !damagedBefore_; }
    [[nodiscard]] unsigned WholeAfter() const { return wholeAfter_; }

private:
    uint64_t cut_;
    unsigned wholeAllowed_;
    bool atImageEnd_ = false;
    bool damagedBefore_ = false;
    unsigned wholeAfter_ = 0;
};

// Both sizes stay 0 because there is no cut to act on; the message tells the user how to settle
// the matter by hand.
JournalEvidence Unconfirmed(const std::string& document, const std::string& found) {
    return {JournalEvidence::What::Unconfirmed, 0, 0,
            found + "; nothing was changed; remove " + JournalOf(document) + " if " + document + " is as you want it"};
}

// Whether the document's own records confirm the cut the journal names.
JournalEvidence JudgeAgainstDocument(const std::string& document, const JournalEntry& entry,
                                     unsigned wholeAllowed = 1) {
    const std::string journal = JournalOf(document);
    const platform::FileIdentity doc = platform::Identify(document);
    // Version 1 lines carry no device and no tail CRC, so for them the inode is the only identity
    // checked here, and the tail comparison further down is skipped.
    if (doc.kind != platform::FileKind::Regular || doc.inode != entry.file ||
        (entry.version >= 2 && doc.device != entry.device))
        return Unconfirmed(document, journal + " was written for another file than " + document + " is now");
    const auto actual = FileSize(document);
    if (!actual) return Unconfirmed(document, "cannot examine " + document);
    // Equal sizes mean there is nothing to cut, so the images are not read at all.
    if (*actual == entry.size) return {JournalEvidence::What::NothingAdded, entry.size, *actual, {}};
    const std::string notAnEnd = journal + " names a size that is not the end of an image";
    if (*actual < entry.size) return Unconfirmed(document, notAnEnd);
    std::string error;
    auto source = document::FileSource::Open(document, &error);
    if (!source) return Unconfirmed(document, "cannot read " + document + ": " + error);
    // The size is tested again on the opened source, since the file may have shrunk after the
    // first look and TailCrc requires that many bytes to exist.
    if (source->Size() < entry.size) return Unconfirmed(document, notAnEnd);
    if (entry.version >= 2 && TailCrc(*source, entry.size) != entry.tail)
        return Unconfirmed(document, journal + " was written for other contents than " + document +
                                         " has before the size it names (a file restored or copied there since)");
    CutPoint cut(entry.size, wholeAllowed);
    try {
        const document::ReadSummary summary = document::ReadDocument(*source, cut);
        if (summary.damage && summary.damage->offset < entry.size) return Unconfirmed(document, notAnEnd);
    } catch (const std::bad_alloc&) {
        // Running out of memory proves nothing about the cut, so it is reported as unconfirmed and
        // the document keeps its bytes.
        return Unconfirmed(document, "not enough memory to check " + document + " against " + journal);
    }
    if (!cut.Confirmed()) return Unconfirmed(document, notAnEnd);
    // An append leaves at most the one image it was writing after the last
    // commit; more means the bytes after the size came from elsewhere.
    if (cut.WholeAfter() > wholeAllowed)
        return Unconfirmed(document, journal + " names a size that more than one complete image follows");
    return {JournalEvidence::What::Unfinished, entry.size, *actual, {}};
}

}  // namespace

// Numbers are padded to 20 digits, enough for the largest 64-bit value, so a version 2 line is 137
// bytes long whatever it records. Commit depends on this: it writes the new line over the old one
// from the start, and a shorter line would leave old bytes behind it.
std::string JournalLine(const JournalEntry& entry) {
    char body[MaxJournalBytes];
    if (entry.version == 1)
        std::snprintf(body, sizeof body, "%s 1 size %020" PRIu64 " file %020" PRIu64, Magic, entry.size, entry.file);
    else
        std::snprintf(body, sizeof body, "%s 2 size %020" PRIu64 " device %020" PRIu64 " file %020" PRIu64 " tail %08X",
                      Magic, entry.size, entry.device, entry.file, static_cast<unsigned>(entry.tail));
    return WithLineCrc(body);
}

std::optional<JournalEntry> ParseJournalLine(const std::string& text) {
    // sscanf would stop at a NUL and ignore what follows it, so such text is turned away first.
    if (text.size() >= MaxJournalBytes || text.find('\0') != std::string::npos) return std::nullopt;
    JournalEntry entry;
    unsigned tail = 0;
    // The line's CRC is not scanned here. It is checked below, when the parsed entry is printed
    // again and must equal the text byte for byte, which also rejects missing padding or trailing
    // characters.
    if (std::sscanf(text.c_str(),
                    "tiffimport rollback journal 2 size %" SCNu64 " device %" SCNu64 " file %" SCNu64 " tail %8X",
                    &entry.size, &entry.device, &entry.file, &tail) == 4) {
        entry.tail = tail;
    } else if (std::sscanf(text.c_str(), "tiffimport rollback journal 1 size %" SCNu64 " file %" SCNu64, &entry.size,
                           &entry.file) == 2) {
        entry.version = 1;
    } else {
        return std::nullopt;
    }
    // Read back whole, in the one form it is written in.
    if (JournalLine(entry) != text) return std::nullopt;
    return entry;
}

// The tail is read while the document is untouched, then the journal is created and written, and
// with Durability::Synced flushed along with its folder. Only then does the caller receive the
// object to append under. A failure after creation removes the journal again, and the document has
// not changed.
std::optional<AppendJournal> AppendJournal::Begin(const std::string& document, uint64_t size, Durability durability,
                                                  std::string* error) {
    const platform::FileIdentity doc = platform::Identify(document);
    std::string why;
    auto bytes = document::FileSource::Open(document, &why);
    // TailCrc needs size bytes to be there, so a document shorter than size ends in the same error
    // as one that cannot be read.
    const auto tail = bytes && bytes->Size() >= size ? TailCrc(*bytes, size) : std::nullopt;
    if (!tail) {
        *error = "cannot read " + document + (why.empty() ? std::string() : ": " + why);
        return std::nullopt;
    }
    const JournalEntry entry{2, size, doc.device, doc.inode, *tail};
    const std::string journal = JournalOf(document);
    auto file = platform::OwnFile::Create(journal, error);
    if (!file) return std::nullopt;
    std::optional<std::string> failure = file->WriteAtStart(JournalLine(entry));
    if (failure) failure = "cannot write " + journal + ": " + *failure;
    if (!failure && durability == Durability::Synced)
        if (auto syncError = file->Sync()) failure = "cannot write " + journal + " to the disk: " + *syncError;
    // The journal's name must be durable before the document changes.
    if (!failure && durability == Durability::Synced)
        if (auto syncError = platform::SyncFolder(FolderOf(document)))
            failure = "cannot write the folder of " + document + " to the disk: " + *syncError;
    if (failure) {
        *error = *failure;
        file.reset();
        (void)RemoveIfPresent(journal);
        return std::nullopt;
    }
    return AppendJournal(document, std::move(*bytes), entry, std::move(*file), durability);
}

// The source gives up active_, so its destructor does nothing. Otherwise destroying the moved-from
// object would remove the journal of an append still under way.
AppendJournal::AppendJournal(AppendJournal&& other) noexcept
    : document_(std::move(other.document_)),
      bytes_(std::move(other.bytes_)),
      entry_(other.entry_),
      file_(std::move(other.file_)),
      durability_(other.durability_),
      active_(std::exchange(other.active_, false)) {}

// Only the file journalled is cut back, never one that took its name.
AppendJournal::~AppendJournal() {
    if (!active_) return;
    const auto size = FileSize(document_);
    const platform::FileIdentity now = platform::Identify(document_);
    const bool same = now.inode == entry_.file && now.device == entry_.device;
    // With the last commit at 5000 and the file at 7200 bytes, the document is cut to 5000 and the
    // journal then removed. TruncateTo returns an error when it fails, and the early return then
    // keeps the journal so that the next writer can roll back.
    if (same && size && *size > entry_.size && TruncateTo(document_, entry_.size)) return;
    file_.reset();
    (void)RemoveIfPresent(JournalOf(document_));
}

// The order is the guarantee: the document is flushed first, then beforeRecording is told, and
// only then does the journal name the new size. Recorded earlier, the size could survive a crash
// that lost the image's bytes. An error from beforeRecording stops the commit with the journal
// still at the previous size.
std::optional<std::string> AppendJournal::Commit(uint64_t size, const BeforeRecording& beforeRecording) {
    if (durability_ == Durability::Synced)
        if (auto error = platform::SyncFile(document_)) return "cannot write " + document_ + " to the disk: " + *error;
    const auto tail = TailCrc(*bytes_, size);
    if (!tail) return "cannot read " + document_;
    if (beforeRecording)
        if (auto error = beforeRecording(size, *tail)) return error;
    JournalEntry next = entry_;
    next.size = size;
    next.tail = *tail;
    const std::string journal = JournalOf(document_);
    if (auto error = file_->WriteAtStart(JournalLine(next))) return "cannot write " + journal + ": " + *error;
    if (durability_ == Durability::Synced)
        if (auto error = file_->Sync()) return "cannot write " + journal + " to the disk: " + *error;
    // Changed only once the line is written, and flushed when synced; after an earlier failure the
    // destructor therefore still cuts back to the previous commit.
    entry_ = next;
    return std::nullopt;
}

// For a caller that holds an entry of its own and knows how many whole images may follow the cut;
// a leftover journal is judged with the default of one.
JournalEvidence JudgeCut(const std::string& document, const JournalEntry& entry, unsigned wholeImagesAfter) {
    return JudgeAgainstDocument(document, entry, wholeImagesAfter);
}

JournalEvidence JudgeLeftoverJournal(const std::string& document) {
    const std::string journal = JournalOf(document);
    if (!PathExists(journal)) return {};
    if (auto kind = platform::NotARegularFile(journal))
        return Unconfirmed(document, journal + " is " + *kind + ", not a journal");
    std::string error;
    const auto text = platform::ReadSmallFile(journal, MaxJournalBytes, &error);
    if (!text) return Unconfirmed(document, "cannot read " + journal + ": " + error);
    const auto entry = ParseJournalLine(*text);
    if (!entry) return {JournalEvidence::What::Torn, 0, 0, {}};
    return JudgeAgainstDocument(document, *entry);
}

// Only parses the line and does not compare it with the document, so the entry is no licence to
// cut. An absent, unreadable or torn journal gives none alike.
std::optional<JournalEntry> ReadLeftoverJournal(const std::string& document) {
    const std::string journal = JournalOf(document);
    if (!PathExists(journal) || platform::NotARegularFile(journal)) return std::nullopt;
    std::string error;
    const auto text = platform::ReadSmallFile(journal, MaxJournalBytes, &error);
    return text ? ParseJournalLine(*text) : std::nullopt;
}

Rollback RollBackLeftoverJournalLocked(const std::string& document, const platform::HeldLock& writerLock) {
    // Only the files no process holds: render and repair write beside a
    // name without its writer lock.
    if (!writerLock.MadeItsFile()) (void)RemoveAbandonedBeside(document);
    const JournalEvidence evidence = JudgeLeftoverJournal(document);
    const std::string journal = JournalOf(document);
    Rollback result;
    switch (evidence.what) {
    case JournalEvidence::What::None: return {};
    case JournalEvidence::What::Unconfirmed: return {Rollback::What::Failed, evidence.message};
    case JournalEvidence::What::Torn:
        result = {Rollback::What::Removed, "removed " + journal + ": it holds no whole journal line (one torn by " +
                                               "a crash, which leaves " + document + " complete); " + document +
                                               " is unchanged"};
        break;
    // The append stopped before adding bytes or just after a commit; the journal is removed
    // without a message.
    case JournalEvidence::What::NothingAdded: break;
    case JournalEvidence::What::Unfinished:
        if (auto error = TruncateTo(document, evidence.size))
            return {Rollback::What::Failed, "cannot roll back the unfinished append to " + document + " (" + *error +
                                                "); it ends in a partial image"};
        (void)platform::SyncFile(document);
        result = {Rollback::What::RolledBack,
                  "rolled back an unfinished append to " + document + ": cut from " + std::to_string(evidence.actual) +
                      " back to " + std::to_string(evidence.size) + " bytes, the end of its last complete image"};
        break;
    }
    // The journal goes last because it alone records where to cut. If a crash comes between the
    // cut and this removal, the next run finds equal sizes and merely removes the journal.
    if (auto error = RemoveIfPresent(journal))
        return {Rollback::What::Failed, "cannot remove " + journal + ": " + *error};
    return result;
}

}  // namespace cli
