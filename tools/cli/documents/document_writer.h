// A document being written, and everything the command holds for it: the
// writer lock, what a crashed writer left (rolled back first), the private
// sibling that a new or replaced document is written in and that is put in
// place only when complete, the bytes lock and the rollback journal of an
// append, and the one call that imports a page into it.  Each resource has
// one guard, released in reverse order: the sibling, the journal (which
// cuts back what follows its last commit), the bytes lock, the writer lock.
//
// Adding an output: Lock the name (or Private for a document that is only
// copied out), then BeginNew or BeginAppend, ImportPage and Commit per
// image, and PutInPlace at the end; on every other path the guards undo.
// Judging pages without keeping them (info): Scratch, then ImportPage.
#ifndef TOOLS_CLI_DOCUMENT_WRITER_H
#define TOOLS_CLI_DOCUMENT_WRITER_H

#include <cstdint>
#include <optional>
#include <string>

#include "tools/cli/documents/discarding_document.h"
#include "tools/cli/documents/rollback_journal.h"
#include "tools/cli/pages/filter_module.h"
#include "tools/cli/pages/page_conversion.h"
#include "tools/cli/platform/platform.h"
#include "tools/cli/platform/scratch_folder.h"
#include "tools/cli/platform/temporary_files.h"
#include "tools/cli/console/status_display.h"

namespace cli {

// Where the document is, as the command reaches it and as messages name it.
struct DocumentName {
    std::string path;   // what is opened (through a held folder, /proc/self/fd/N/x.vdoc)
    std::string shown;  // what messages say (the user's x.vdoc); path when empty
};

// text with the held folder of name put back as the user knows it.
[[nodiscard]] std::string ShownAs(const DocumentName& name, std::string text);

// What is said of a document in place whose folder could not be flushed.
[[nodiscard]] std::string FolderNotDurable(const std::string& document, const std::string& reason);

// Who makes a new document durable: PutInPlace itself (the file, then its
// folder after the rename), or the caller, which makes the private file
// durable before PutInPlace (for many documents at once) and flushes the
// folder after it.
enum class Flushing { Now, ByCaller };

// A file as a record of the command's own bytes names it.
struct FilePlace {
    uint64_t device = 0, inode = 0;
    uint64_t size = 0;  // where the command's bytes begin (Began) or end (Whole)
    uint32_t tail = 0;  // CRC-32 of the (up to) 64 KiB before size
};

// Told, while the writer lock is held and before each next step, which
// bytes of the document are the command's own: a caller that must know
// after a crash what to take back and what to keep (the watch) records
// them.  An error stops the import there, the document as it was before.
class OwnBytesRecord {
public:
    virtual ~OwnBytesRecord() = default;
    // An append begins at place.size; nothing is written before this returns.
    [[nodiscard]] virtual std::optional<std::string> Began(const FilePlace& place) = 0;
    // The import means to add this many images (a source's pages, those
    // that are missing included).
    virtual void Planned(size_t images) = 0;
    // An image ending at end is durable; the journal moves on to it next.
    [[nodiscard]] virtual std::optional<std::string> Durable(uint64_t end, uint32_t tail) = 0;
    // Every image is in and durable: an append's journal is removed next;
    // a new document (the file at place) is renamed into place next.
    [[nodiscard]] virtual std::optional<std::string> Whole(const FilePlace& place, bool appended) = 0;
};

struct WriterSettings {
    unsigned waitSeconds = 0;  // for another writer (--wait)
    Durability durability = Durability::Synced;
    OwnBytesRecord* ownBytes = nullptr;
};

// One page to import: page (1-based) of source, which the filter is first
// given as filterSource (source itself, or a view of the page).
struct PageRequest {
    std::string source;
    std::string filterSource;
    uint32_t page = 1;
    std::string label;       // how lines name it: "x.tif", "x.tif page 2"
    std::string sourceName;  // how messages name the source ("standard input")
    ConversionChoice conversion;
    LineProgress* progress = nullptr;
};

// What became of it.  On failure the document is cut back to its last
// commit, and failure says why (naming the output when the fault is on its
// side, outputSide then set).
struct PageWritten {
    PageImport page;  // in the end: taken as it is, converted, or refused
    // The filter's verdict on the page as it is, before any conversion:
    // 0 when it took it, else its status and its words for the refusal.
    Status asIsStatus = 0;
    std::string asIsMessage;
    std::optional<std::string> failure;
    bool outputSide = false;
    [[nodiscard]] bool Ok() const { return page.status == 0; }
};

class DocumentWriter {
public:
    // Takes the writer lock of name, waiting as settings say, and rolls back
    // what a crashed writer left (saying so on stderr).  None, with *error
    // the whole message, when it is busy or the leftover is not the
    // document's own.
    [[nodiscard]] static std::optional<DocumentWriter> Lock(DocumentName name, const WriterSettings& settings,
                                                            std::string* error);
    // An output that only this command writes and that is made whole
    // beside its name (render's PNG, repair's copy): what killed commands
    // left beside it goes, then BeginNew.  The command writes Path(),
    // Commit()s once it is complete, and PutInPlace()s it.
    [[nodiscard]] static std::optional<DocumentWriter> Beside(DocumentName name, bool replaces, std::string* error);
    // A document in a private temporary file that no one else sees (one
    // copied to standard output at the end): no lock, no journal.
    [[nodiscard]] static std::optional<DocumentWriter> Private(std::string* error);
    // A scratch document whose pages are only judged (info), never
    // committed: each import creates it anew as a discarding output, which
    // the filter writes as a file and which keeps no bytes (velmora.h), in
    // place of a file written and removed for every page.  No lock, no
    // journal.
    [[nodiscard]] static std::optional<DocumentWriter> Scratch(std::string* error);

    DocumentWriter(DocumentWriter&&) noexcept = default;
    DocumentWriter& operator=(DocumentWriter&&) = delete;
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;
    ~DocumentWriter() = default;

    // Written privately beside the name, put there by PutInPlace (over an
    // existing document when replaces).  The error is the whole message.
    [[nodiscard]] std::optional<std::string> BeginNew(bool replaces);
    // Appended to in place under the rollback journal: the document must
    // be whole, writable and free of readers (waiting readerWaitSeconds).
    [[nodiscard]] std::optional<std::string> BeginAppend(unsigned readerWaitSeconds);

    // Imports one page as the next image: as it is, then, when the filter
    // refuses it for what conversion may cure, as request.conversion says.
    [[nodiscard]] PageWritten ImportPage(const FilterModule& filter, const PageRequest& request);
    // Takes back whatever followed the last commit (an import that an
    // interruption overtook); says so when it cannot.
    void Undo(const std::string& label);
    // After a complete image: an append's journal moves on to it (durable
    // first).  The error is what stops the run.
    [[nodiscard]] std::optional<std::string> Commit();
    // Takes back every image this append added (an import that must be
    // whole and is not): the journal first goes back to the size the
    // append began at, then the document.
    void TakeBackAppended();
    // Whether the name still leads to the file that was checked and locked
    // (an append): another file put there is never written to.
    [[nodiscard]] bool StillTheSameFile() const;

    // Puts the private sibling in the document's place, durably, when it
    // holds an image (else drops it); after an append, records the sound
    // end it leaves (sound_end.h).  The error is the whole message; a
    // folder that cannot be made durable is said and not a failure.
    // With Flushing::ByCaller nothing is flushed: the caller has made
    // Path() durable, and flushes the folder before it says the document
    // was written.
    [[nodiscard]] std::optional<std::string> PutInPlace(Flushing flushing = Flushing::Now);
    // The whole message for a new document that could not be put in place
    // for reason (its private file is dropped when the writer goes).
    [[nodiscard]] std::string NotPlaced(const std::string& reason) const;

    [[nodiscard]] const std::string& Path() const { return path_; }  // what the filter writes
    [[nodiscard]] const std::string& Shown() const { return name_.shown; }
    [[nodiscard]] bool Appends() const { return journal_.has_value(); }
    [[nodiscard]] bool Replaces() const { return replaces_; }
    [[nodiscard]] size_t Images() const { return images_; }
    [[nodiscard]] uint64_t Bytes() const { return committedSize_; }  // up to the last commit
    // text with the held name put back as the user knows it.
    [[nodiscard]] std::string AsShown(std::string text) const { return ShownAs(name_, std::move(text)); }

private:
    DocumentWriter(DocumentName name, const WriterSettings& settings) : name_(std::move(name)), settings_(settings) {}
    [[nodiscard]] uint64_t SizeNow() const;
    [[nodiscard]] PageWritten ImportAsItIsOrConverted(const FilterModule& filter, const PageRequest& request);
    [[nodiscard]] bool FailedOnOutputSide(PageWritten& written, const PageRequest& request) const;

    DocumentName name_;
    WriterSettings settings_;
    std::string path_;  // the file the filter writes
    bool replaces_ = false;
    bool privateOnly_ = false;    // Private: never put in place
    size_t images_ = 0;           // committed
    uint64_t committedSize_ = 0;  // the end of the last committed image
    uint64_t appendedFrom_ = 0;   // the size an append began at
    uint64_t lastImage_ = 0;      // where the last committed (or checked) image begins
    platform::FileIdentity appended_{};
    // Released in reverse order.
    std::optional<platform::HeldLock> writerLock_;
    std::optional<platform::HeldLock> bytesLock_;
    std::optional<AppendJournal> journal_;
    std::optional<TemporaryFile> sibling_;
    std::optional<ScratchFolder> scratch_;  // Scratch: checks the temporary folder
    std::optional<DiscardingDocument> discarding_;  // Scratch: what the filter writes
};

}  // namespace cli

#endif
