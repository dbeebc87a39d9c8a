// One watch of INBOX: its folders and what it remembers, the import of one
// settled file from start to end, and the repair of what a watch that
// crashed or was killed left under way.
//
// A file's life, each step durable before the next:
//   1. the record (phase "taken", the file's identity and its document) is
//      written to INBOX/.tiffimport-watch.record (by job N of --jobs,
//      .tiffimport-watch.record-N: one record per job at work);
//   2. the file is moved into INBOX/.importing/ (a private folder, so its
//      name cannot be swapped for another file while it is read);
//   3. it is imported (the document's own rollback journal covers the
//      append); under the document's writer lock the record follows it:
//      "writing" with the size the append begins at, then each image end
//      once durable (before the journal moves on to it), then "imported"
//      once every image is in (before the journal goes, or before a new
//      document is renamed into place); a file that imports only in part
//      is taken back out under the same lock;
//   4. the record's phase becomes "imported" or "failed";
//   5. the file goes to done/ or failed/ (with --keep back to INBOX, and is
//      remembered), and the record is removed.
// A watch started after a crash finds the record: "taken", nothing of the
// file is in any document and it is imported again; "writing", the import's
// own bytes (all past where it began while its journal is still there,
// else as far as its recorded image ends still match) are cut off and it
// is imported again, unless another program has appended after them, when
// they are left and the file goes to failed/ saying so; "imported" (and
// the new document there) or "failed", it does 5.  It never cuts by a size
// read outside the document's lock, so another program's images are never
// taken.  It does so for every record it finds, whatever --jobs the watch
// had.
#ifndef TOOLS_CLI_WATCH_SESSION_H
#define TOOLS_CLI_WATCH_SESSION_H

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/cli/pages/filter_module.h"
#include "tools/cli/formats/import_report.h"
#include "tools/cli/watch/watch_folder.h"
#include "tools/cli/commands/watch_options.h"
#include "tools/cli/watch/watch_record.h"

namespace cli::watch {

// What became of one file.
// DocumentRefused: the document could not be opened for the import (held by
// another writer past --wait, damaged, not a document); the file is back in
// INBOX, to be tried again later.
enum class Handled { Imported, Failed, Changed, Interrupted, Postponed, DocumentRefused };

class Session {
public:
    // The folders made and locked; none after saying why.
    [[nodiscard]] static std::optional<Session> Open(const WatchOptions& options, const FilterModule& filter,
                                                     ImportReport& report);
    // Finishes or undoes what a record left by another watch names; false
    // after saying why the watch cannot start.
    [[nodiscard]] bool Recover();

    // Imports the entries of INBOX, which have settled, oldest first, up to
    // --jobs at once; a next one starts only while the watch goes on and no
    // import was interrupted or refused by its document.  What became of
    // each; none for one not started.
    [[nodiscard]] std::vector<std::optional<Handled>> TakeAll(const std::vector<Entry>& entries);

    [[nodiscard]] const Folder& Inbox() const { return inbox_; }
    // Whether the name is one the watch leaves alone: its own files, names
    // writers use while writing, a file --keep remembers unchanged.
    [[nodiscard]] bool Ignored(const Entry& entry) const;
    // Says once per name why a link or other non-file is skipped.
    void SaySkipped(const Entry& entry);
    // Forgets names no longer in INBOX.
    void Forget(const std::set<std::string>& present);

private:
    Session(const WatchOptions& options, const FilterModule& filter, ImportReport& report, Folder inbox,
            FolderLock lock, Folder done, Folder failed, Folder work);
    // Imports the entry on the job's own record.
    Handled Take(const Entry& entry, unsigned job);
    // Steps 1 to 5 of the planned record.
    Handled Carry(WatchRecord record, const std::string& recordName);
    // The record of the file and its document, whose name is kept from the
    // other jobs until Take ends.
    [[nodiscard]] WatchRecord Plan(const std::string& name, const SourceIdentity& identity);
    [[nodiscard]] std::optional<std::string> WriteRecord(const WatchRecord& record, const std::string& recordName);
    void RemoveRecord(const std::string& recordName);
    // None when absent, unreadable (*readable false, said) or set aside.
    [[nodiscard]] std::optional<WatchRecord> ReadRecord(const std::string& recordName, bool* readable);
    void SayDone(const std::string& line) const;
    // Imports the file of the working folder, keeping record (written as
    // recordName) up to date under the document's lock.
    enum class Outcome { Imported, Failed, DocumentRefused };
    Outcome Import(WatchRecord& record, const std::string& recordName, std::string* message, unsigned* images);
    // What taking back an import of a stopped watch came to (whole: it
    // need not be, every image is in).  setAside:
    // the document does not confirm the cut, it is left as it is and so is
    // the record; keptInPart: some of the file's images are in the
    // document before another program's, and stay (error says which).
    // busy: the document's lock could not be had; nothing was done, and
    // the watch may not go on.
    struct Undone {
        std::optional<std::string> error;
        bool setAside = false;
        bool keptInPart = false;
        bool busy = false;
        bool whole = false;  // nothing undone: every image is in, the import is done
    };
    [[nodiscard]] static Undone Busy(std::string error) { return {std::move(error), false, false, true, false}; }
    [[nodiscard]] unsigned RecoveryWaitSeconds() const;
    // Takes back what a "writing" record's import added to its document.
    [[nodiscard]] Undone UndoWriting(const WatchRecord& record);
    // A record of an earlier release: takes back what followed the size it
    // read, when the document's journal (or else the record, as a journal
    // would be) confirms the cut.
    [[nodiscard]] Undone UndoByRecordedSize(const WatchRecord& record);
    // Cuts document back to size once no reader holds it, durably.
    [[nodiscard]] std::optional<std::string> CutBack(const std::string& document, uint64_t size) const;
    // Keeps the record out of the way, for a person to look at.
    void SetRecordAside(const std::string& recordName);
    // Step 5 for record, whose file is in the working folder.
    Handled Finish(WatchRecord record, const std::string& recordName);
    // The lock file and private copy a killed import into a new document left.
    void ClearWriterLeftovers(const std::string& document);
    void PutBack(const std::string& name);
    void Remember(const std::string& name, const SourceIdentity& identity, const char* result);
    void LoadRemembered();
    [[nodiscard]] bool RecordNamesOurDocument(const WatchRecord& record) const;
    // False after saying why the file the record names cannot be checked
    // now; the record stays for a later start.
    [[nodiscard]] bool RecoverFrom(WatchRecord record, const std::string& recordName);
    // A "taken" record of an earlier release, whose document size was read
    // before the import took the document's lock.
    [[nodiscard]] bool RecoverEarlierTaken(WatchRecord record, const std::string& recordName);
    // Says that record's document is held by another writer; false.
    [[nodiscard]] bool SayBusy(const std::string& error, const WatchRecord& record) const;

    const WatchOptions& options_;
    const FilterModule& filter_;
    ImportReport& report_;
    Folder inbox_;
    FolderLock lock_;
    Folder done_, failed_, work_;
    bool quiet_;  // -q: the line per file imported is not said
    // What the jobs share, under *state_: skipped_, remembered_, planned_.
    std::unique_ptr<std::mutex> state_ = std::make_unique<std::mutex>();
    // --keep: files left in INBOX, by name, as they were when taken.
    std::map<std::string, SourceIdentity> remembered_;
    bool rememberedTorn_ = false;  // the list ends in a line a crash cut short
    std::set<std::string> skipped_;
    std::set<std::string> planned_;  // the documents of the files being taken
};

}  // namespace cli::watch

#endif
