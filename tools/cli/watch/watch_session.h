// One watch of INBOX: its folders and what it remembers, the import of one
// settled file from start to end, and the repair of what a watch that
// crashed or was killed left under way.
//
// A file's life, each step durable before the next:
//   1. the record (phase "taken", the file's identity, the document and its
//      size) is written to INBOX/.tiffimport-watch.record (by job N of
//      --jobs, .tiffimport-watch.record-N: one record per job at work);
//   2. the file is moved into INBOX/.importing/ (a private folder, so its
//      name cannot be swapped for another file while it is read);
//   3. it is imported (the document's own rollback journal covers the append);
//   4. the record's phase becomes "imported" or "failed";
//   5. the file goes to done/ or failed/ (with --keep back to INBOX, and is
//      remembered), and the record is removed.
// Killed before 4, the next watch cuts the document back to the size in the
// record and puts the file back for a fresh import; killed after it, it does 5.
// It does so for every record it finds, whatever --jobs the watch had.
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
    // Imports the file of the working folder.
    enum class Outcome { Imported, Failed, DocumentRefused };
    Outcome Import(const WatchRecord& record, std::string* message, unsigned* images);
    // Takes back what the import of record added to its document.  When
    // the document's journal is refused as evidence the record alone must
    // confirm the cut as a journal would; otherwise the document is left
    // as it is and setAside says so.
    struct Undone {
        std::optional<std::string> error;
        bool setAside = false;
    };
    [[nodiscard]] Undone Undo(const WatchRecord& record);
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
