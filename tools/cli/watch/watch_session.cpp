#include "tools/cli/watch/watch_session.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <sstream>

#include "tools/cli/platform/job_threads.h"
#include "tools/cli/documents/document_file.h"
#include "tools/cli/documents/document_lock.h"
#include "tools/cli/console/exit_status.h"
#include "tools/cli/documents/import_into_document.h"
#include "tools/cli/platform/free_names.h"
#include "tools/cli/platform/platform.h"
#include "tools/cli/documents/document_writer.h"
#include "tools/cli/documents/evidence_line.h"
#include "tools/cli/documents/rollback_journal.h"
#include "tools/cli/console/status_display.h"
#include "tools/cli/platform/file_operations.h"
#include "tools/cli/platform/temporary_files.h"
#include "tools/document/byte_source.h"

namespace cli::watch {
namespace {

// Job 1's record; job N's is RECORD-N.
constexpr const char* FirstRecordName = ".tiffimport-watch.record";
constexpr const char* RejectedSuffix = ".rejected";
// No watch runs more jobs than this (-j's bound); a record name numbered
// beyond it is not one a watch wrote.
constexpr unsigned MaxRecordNumber = 256;
constexpr const char* LockName = ".tiffimport-watch.lock";
constexpr const char* RememberedName = ".tiffimport-watch.kept";
constexpr const char* WorkName = ".importing";
// A reader (list, render) holds the document for moments; cutting it back
// waits this long for it on top of --wait.
constexpr unsigned ReaderGraceSeconds = 10;
// Another program writing the document when a watch starts holds it for
// moments; what a stopped watch left is finished once it lets go, waiting
// this long at least.
constexpr unsigned RecoveryLockSeconds = 60;
// What --keep remembers may grow with the files kept; a list longer than
// this is surely not one the watch wrote.
constexpr size_t RememberedLimit = size_t{1} << 30;

std::string RecordNameOf(unsigned job) {
    return job == 0 ? FirstRecordName : FirstRecordName + ("-" + std::to_string(job + 1));
}

// Whether name is the record of some job, of this watch or of one before
// it that ran more jobs.
bool IsRecordName(const std::string& name) {
    const std::string first = FirstRecordName;
    if (name == first) return true;
    if (name.size() < first.size() + 2 || name.size() > first.size() + 4 || name.compare(0, first.size(), first) != 0 ||
        name[first.size()] != '-')
        return false;
    const std::string number = name.substr(first.size() + 1);
    if (number[0] == '0' || number.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned n = static_cast<unsigned>(std::stoul(number));
    return n >= 2 && n <= MaxRecordNumber;
}

bool EndsWith(const std::string& name, const std::string& end) {
    if (name.size() < end.size()) return false;
    return std::equal(end.rbegin(), end.rend(), name.rbegin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// Names scanners and copying programs give a file while they write it.
bool IsTemporaryName(const std::string& name) {
    return name.empty() || name[0] == '.' || name.back() == '~' || EndsWith(name, ".tmp") || EndsWith(name, ".part");
}

bool SameStat(const SourceIdentity& identity, const Entry& entry) {
    return identity.size == entry.size && identity.mtimeNanoseconds == entry.mtimeNanoseconds &&
           identity.device == entry.device && identity.inode == entry.inode;
}

std::string RememberedLine(const std::string& name, const SourceIdentity& id, const char* result) {
    std::ostringstream out;
    out << HexOf(name) << " " << id.size << " " << id.mtimeNanoseconds << " " << id.device << " " << id.inode << " "
        << id.headCrc << " " << id.tailCrc << " " << result << "\n";
    return out.str();
}

// The record of the file being imported, kept up to date as its writer
// says which bytes of the document are the import's own.
class RecordKeeper final : public OwnBytesRecord {
public:
    using Write = std::function<std::optional<std::string>(const WatchRecord&)>;
    RecordKeeper(WatchRecord& record, Write write) : record_(record), write_(std::move(write)) {}

    std::optional<std::string> Began(const FilePlace& place) override {
        record_.phase = WatchRecord::Phase::Writing;
        record_.documentExisted = true;
        record_.documentDevice = place.device;
        record_.documentInode = place.inode;
        record_.documentSize = place.size;
        record_.documentTail = place.tail;
        record_.ends[0] = record_.ends[1] = {place.size, place.tail, 0};
        return write_(record_);
    }
    void Planned(size_t images) override {
        record_.imagesPlanned = static_cast<uint32_t>(std::min<size_t>(images, UINT32_MAX));
    }
    std::optional<std::string> Durable(uint64_t end, uint32_t tail) override {
        record_.ends[0] = record_.ends[1];
        record_.ends[1] = {end, tail, record_.ends[0].images + 1};
        return write_(record_);
    }
    std::optional<std::string> Whole(const FilePlace& place, bool appended) override {
        record_.phase = WatchRecord::Phase::Imported;
        if (!appended) {
            record_.documentExisted = false;
            record_.documentDevice = place.device;
            record_.documentInode = place.inode;
        }
        return write_(record_);
    }

private:
    WatchRecord& record_;
    Write write_;
};

// Whether the document the record names is still the file the import
// went into (or, for a new document, the file it renamed into place).
bool IsTheRecordedFile(const WatchRecord& record) {
    const platform::FileIdentity now = platform::Identify(record.document);
    return now.kind == platform::FileKind::Regular && now.device == record.documentDevice &&
           now.inode == record.documentInode;
}

// Whether the bytes before end are still the ones recorded.
bool StillEndsThere(document::FileSource& bytes, const ImageEnd& end) {
    if (end.end > bytes.Size()) return false;
    const auto tail = TailCrc(bytes, end.end);
    return tail && *tail == end.tail;
}

}  // namespace

Session::Session(const WatchOptions& options, const FilterModule& filter, ImportReport& report, Folder inbox,
                 FolderLock lock, Folder done, Folder failed, Folder work)
    : options_(options),
      filter_(filter),
      report_(report),
      inbox_(std::move(inbox)),
      lock_(std::move(lock)),
      done_(std::move(done)),
      failed_(std::move(failed)),
      work_(std::move(work)),
      quiet_(CurrentOutputSettings().verbosity == Verbosity::Quiet) {}

void Session::SayDone(const std::string& line) const {
    if (quiet_) return;
    std::lock_guard lock(OutputLock());
    std::fprintf(stderr, "tiffimport: %s\n", line.c_str());
    std::fflush(stderr);
}

std::optional<Session> Session::Open(const WatchOptions& options, const FilterModule& filter, ImportReport& report) {
    std::string error;
    auto inbox = Folder::Open(options.inbox, &error);
    auto lock = inbox ? FolderLock::Take(*inbox, LockName, &error) : std::nullopt;
    // done/ and failed/ as the user's umask makes folders; the working
    // folder is the watch's alone.
    auto done = lock ? inbox->Sub("done", 0777, &error) : std::nullopt;
    auto failed = done ? inbox->Sub("failed", 0777, &error) : std::nullopt;
    auto work = failed ? inbox->Sub(WorkName, 0700, &error) : std::nullopt;
    if (!work) {
        PrintError("watch: " + error);
        return std::nullopt;
    }
    Session session(options, filter, report, std::move(*inbox), std::move(*lock), std::move(*done), std::move(*failed),
                    std::move(*work));
    if (options.keep) session.LoadRemembered();
    return session;
}

bool Session::Ignored(const Entry& entry) const {
    std::lock_guard lock(*state_);
    if (IsTemporaryName(entry.name) || skipped_.count(entry.name) != 0) return true;
    const auto kept = remembered_.find(entry.name);
    return kept != remembered_.end() && SameStat(kept->second, entry);
}

void Session::SaySkipped(const Entry& entry) {
    {
        std::lock_guard lock(*state_);
        if (!skipped_.insert(entry.name).second) return;
    }
    const char* what = entry.kind == EntryKind::Link ? "a symbolic link, which is not followed"
                       : entry.kind == EntryKind::Unnamable
                           ? "named with letters outside this system's code page, which the import cannot open; "
                             "rename it"
                           : "not a regular file";
    PrintError("watch: " + inbox_.PathOf(entry.name) + " is " + what + "; it is left where it is");
}

void Session::Forget(const std::set<std::string>& present) {
    std::lock_guard lock(*state_);
    std::erase_if(skipped_, [&](const std::string& name) { return present.count(name) == 0; });
}

WatchRecord Session::Plan(const std::string& name, const SourceIdentity& identity) {
    WatchRecord record;
    record.name = name;
    record.source = identity;
    if (!options_.output.empty()) {
        // Whether it is appended to, and where, is known only under its
        // lock: the writer tells the record (RecordKeeper).
        record.document = options_.output;
        return record;
    }
    // A name of INBOX holds no '/', so the document stays in DIR.
    std::string stem = std::filesystem::path(name).stem().string();
    if (stem.empty()) stem = "image";
    // One job at a time names a document, and the names of the others'
    // documents are taken until their files are done (a.tif and a.tiff).
    std::lock_guard lock(*state_);
    const auto inOutDir = [&](const std::string& file) {
        return (std::filesystem::path(options_.outDir) / file).string();
    };
    const auto document = platform::FirstFreeName(stem, ".vdoc", [&](const std::string& file) {
        const std::string path = inOutDir(file);
        return PathExists(path) || PathExists(LockFileOf(path)) || planned_.count(path) != 0
                   ? platform::Offer::Taken
                   : platform::Offer::Accepted;
    });
    record.document = inOutDir(document.value());
    planned_.insert(record.document);
    return record;
}

// The record of a file taken must be on the disk before the file is moved:
// that a power cut is survived too rests on it (--no-sync gives that up,
// not the safety against a killed watch).  The record of an outcome and its
// removal need not be: lost, the record before says less, and the next
// watch imports the file again or finds it gone and drops the record.
std::optional<std::string> Session::WriteRecord(const WatchRecord& record, const std::string& recordName) {
    return inbox_.WriteWhole(recordName, RecordText(record),
                             options_.sync && record.phase != WatchRecord::Phase::Failed);
}

void Session::RemoveRecord(const std::string& recordName) {
    if (auto error = inbox_.Remove(recordName)) PrintError("watch: " + *error);
}

Session::Outcome Session::Import(WatchRecord& record, const std::string& recordName, std::string* message,
                                 unsigned* images) {
    RecordKeeper keeper(record, [&](const WatchRecord& now) { return WriteRecord(now, recordName); });
    ImportOptions io;
    io.output = record.document;
    // One document for every file: appended to once it is there.
    io.append = !options_.output.empty();
    io.create = true;
    io.ownBytes = &keeper;
    io.pages = options_.pages;
    io.conversion = options_.conversion;
    io.waitSeconds = options_.waitSeconds;
    io.sync = options_.sync;
    io.sources = {work_.PathOf(record.name)};
    io.wholeOnly = true;
    std::optional<ReportLine> outcome;
    ImportReport listener = ImportReport::Calling([&](const ReportLine& line) { outcome = line; });
    const int status = ImportIntoOneDocument(io, filter_, listener);
    // No line: the import stopped at the document, before the file.
    if (!outcome) return Outcome::DocumentRefused;
    *images = outcome->images;
    *message = outcome->message;
    const bool whole = std::string(outcome->status) == "imported" && outcome->whole;
    return whole && (status == ExitSuccess || platform::InterruptingSignal() != 0) ? Outcome::Imported
                                                                                   : Outcome::Failed;
}

Session::Undone Session::UndoByRecordedSize(const WatchRecord& record) {
    // A new document is put in place only whole (ImportOptions::wholeOnly):
    // the writer of a failed import dropped the file it wrote.
    if (!record.documentExisted) return {};
    std::string error;
    const auto writer = LockForWriting(record.document, RecoveryWaitSeconds(), &error);
    if (!writer) return Busy(error);
    const Rollback rollback = RollBackLeftoverJournalLocked(record.document, *writer);
    if (rollback.what != Rollback::What::Nothing) PrintError(rollback.message);
    const uint64_t size = FileSize(record.document).value_or(0);
    if (!IsTheRecordedFile(record))
        return {record.document + " is no longer the document the import went into; it is left as it is"};
    if (size == record.documentSize) return {};
    if (size < record.documentSize)
        return {record.document + " is shorter than before the import; it is left as it is"};
    if (rollback.what == Rollback::What::Failed) {
        const JournalEntry entry{1, record.documentSize, record.documentDevice, record.documentInode, 0};
        const JournalEvidence evidence = JudgeCut(record.document, entry);
        if (evidence.what != JournalEvidence::What::Unfinished)
            return {record.document +
                        " does not confirm the size the watch record names either (it is not the end "
                        "of an image with one image after it); it is left as it is",
                    true};
    }
    return {CutBack(record.document, record.documentSize)};
}

std::optional<std::string> Session::CutBack(const std::string& document, uint64_t size) const {
    std::string error;
    const auto bytes = LockBytesForWriting(document, options_.waitSeconds + ReaderGraceSeconds, &error);
    if (!bytes) return error;
    if (auto cut = TruncateTo(document, size)) return cut;
    return options_.sync ? platform::SyncFile(document) : std::nullopt;
}

unsigned Session::RecoveryWaitSeconds() const { return std::max(options_.waitSeconds, RecoveryLockSeconds); }

Session::Undone Session::UndoWriting(const WatchRecord& record) {
    const std::string& doc = record.document;
    std::string error;
    const auto writer = LockForWriting(doc, RecoveryWaitSeconds(), &error);
    if (!writer) return Busy(error);
    const ImageEnd began{record.documentSize, record.documentTail};
    // The stopped writer's own journal still there (it names where the
    // import began or one of its image ends): no writer came after it, so
    // every byte past where the import began is the import's.  Another
    // journal is rolled back as any writer does; then, with no journal, the
    // import's bytes are those its last durable image ends still vouch for
    // (another writer rolled back only an unfinished image, and may have
    // appended since).
    const auto journal = ReadLeftoverJournal(doc);
    const auto isOurs = [&](const ImageEnd& end) {
        return journal && journal->version == 2 && journal->size == end.end && journal->tail == end.tail &&
               journal->device == record.documentDevice && journal->file == record.documentInode;
    };
    const bool journalled = isOurs(began) || isOurs(record.ends[0]) || isOurs(record.ends[1]);
    if (journalled) {
        if (!writer->MadeItsFile()) (void)RemoveAbandonedBeside(doc);
    } else {
        const Rollback rollback = RollBackLeftoverJournalLocked(doc, *writer);
        if (rollback.what == Rollback::What::Failed) return {rollback.message, true};
        if (rollback.what != Rollback::What::Nothing) PrintError(rollback.message);
    }
    if (!IsTheRecordedFile(record))
        return {doc + " is no longer the document the import went into; it is left as it is"};
    auto bytes = document::FileSource::Open(doc, &error);
    if (!bytes) return {"cannot read " + doc + ": " + error};
    const uint64_t size = bytes->Size();
    if (!StillEndsThere(*bytes, began))
        return {doc + " no longer holds what it held before the import began; it is left as it is", true};
    if (!journalled) {
        ImageEnd ours = began;
        for (const ImageEnd& end : {record.ends[1], record.ends[0]})
            if (end.end > began.end && StillEndsThere(*bytes, end)) {
                ours = end;
                break;
            }
        if (ours.end == began.end) return {};
        // Every image it meant to add is in: killed after its last commit.
        if (ours.images == record.imagesPlanned) {
            Undone whole;
            whole.whole = true;
            return whole;
        }
        if (ours.end != size) {
            Undone kept;
            kept.keptInPart = true;
            kept.error = "its first " + std::to_string(ours.images) + " of " + std::to_string(record.imagesPlanned) +
                         " images (bytes " + std::to_string(began.end) + " to " + std::to_string(ours.end) +
                         ") are in " + doc +
                         ", followed by images another program added while the watch was stopped; they were left "
                         "there, and the rest of the file was not imported";
            return kept;
        }
    }
    const JournalEntry entry{2, began.end, record.documentDevice, record.documentInode, began.tail};
    const JournalEvidence evidence = JudgeCut(doc, entry, std::numeric_limits<unsigned>::max());
    if (evidence.what != JournalEvidence::What::Unfinished && evidence.what != JournalEvidence::What::NothingAdded)
        return {doc +
                    " does not confirm where the import began (it is not the end of a sound image); it is left "
                    "as it is",
                true};
    if (size > began.end)
        if (auto cutError = CutBack(doc, began.end)) return {cutError};
    // Cut first, then the journal: one left names a size the next watch
    // still knows as its own.
    if (journalled)
        if (auto removeError = RemoveIfPresent(JournalOf(doc))) return {removeError};
    return {};
}

void Session::SetRecordAside(const std::string& recordName) {
    std::string moveError;
    const std::string rejected = recordName + RejectedSuffix;
    if (auto rejectError = inbox_.Remove(rejected)) PrintError("watch: " + *rejectError);
    if (!inbox_.MoveTo(recordName, inbox_, rejected, &moveError)) PrintError("watch: " + moveError);
}

void Session::PutBack(const std::string& name) {
    std::string error;
    if (!work_.MoveTo(name, inbox_, name, &error)) PrintError("watch: " + error);
}

void Session::Remember(const std::string& name, const SourceIdentity& identity, const char* result) {
    std::lock_guard lock(*state_);
    remembered_[name] = identity;
    // A line a crash cut short is ended first, so it spoils no other.
    const std::string text = (rememberedTorn_ ? "\n" : "") + RememberedLine(name, identity, result);
    rememberedTorn_ = false;
    if (auto error = inbox_.Append(RememberedName, text, true)) PrintError("watch: " + *error);
}

void Session::LoadRemembered() {
    std::string error;
    const auto text = inbox_.ReadSmall(RememberedName, &error, RememberedLimit);
    if (!text) {
        if (!error.empty()) PrintError("watch: " + error + "; files kept before may be imported again");
        return;
    }
    rememberedTorn_ = !text->empty() && text->back() != '\n';
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string hex, result;
        SourceIdentity id;
        if (!(in >> hex >> id.size >> id.mtimeNanoseconds >> id.device >> id.inode >> id.headCrc >> id.tailCrc >>
              result))
            continue;  // a line cut short by a crash: that file was not yet kept
        const auto name = BytesOfHex(hex);
        if (name) remembered_[*name] = id;
    }
}

bool Session::RecordNamesOurDocument(const WatchRecord& record) const {
    if (!options_.output.empty()) return record.document == options_.output;
    const std::filesystem::path document(record.document);
    return document.parent_path() == std::filesystem::path(options_.outDir) && document.has_filename() &&
           document.filename() != ".." && document.filename() != ".";
}

std::optional<WatchRecord> Session::ReadRecord(const std::string& recordName, bool* readable) {
    std::string error;
    *readable = true;
    const auto text = inbox_.ReadSmall(recordName, &error);
    if (!text) {
        if (!error.empty()) PrintError("watch: " + error);
        *readable = error.empty();
        return std::nullopt;
    }
    auto record = ParseRecord(*text, &error);
    if (!record) {
        PrintError("watch: " + inbox_.PathOf(recordName) + " is not acted on: " + error + "; it was set aside as " +
                   recordName + RejectedSuffix);
        SetRecordAside(recordName);
    }
    return record;
}

bool Session::Recover() {
    std::string error;
    const auto entries = inbox_.List(&error);
    if (!entries) {
        PrintError("watch: " + error);
        return false;
    }
    // Every job's record, those whose file is in the working folder first:
    // a record that names a file it no longer describes puts that file back
    // only once no other record can claim it.
    std::vector<std::pair<WatchRecord, std::string>> records;
    for (const Entry& entry : *entries) {
        // A record is written as NAME.new and renamed: one killed before the
        // rename never was the record.
        if (entry.name.ends_with(".new") && IsRecordName(entry.name.substr(0, entry.name.size() - 4)))
            if (auto removeError = inbox_.Remove(entry.name)) PrintError("watch: " + *removeError);
        if (!IsRecordName(entry.name)) continue;
        bool readable = true;
        auto record = ReadRecord(entry.name, &readable);
        if (!readable) return false;
        if (!record) continue;
        if (!RecordNamesOurDocument(*record)) {
            PrintError("watch: " + inbox_.PathOf(entry.name) + " is of an import into " + record->document +
                       ", which this watch does not write; run the watch with that document once to finish it, or "
                       "remove the record after checking " +
                       record->document + " and " + work_.PathOf(record->name));
            return false;
        }
        records.emplace_back(std::move(*record), entry.name);
    }
    std::stable_partition(records.begin(), records.end(), [&](const auto& item) {
        std::string ignored;
        const auto there = work_.Identify(item.first.name, &ignored);
        return there && *there == item.first.source;
    });
    for (auto& [record, recordName] : records)
        if (!RecoverFrom(std::move(record), recordName)) return false;
    // Files in the working folder without a record: none should be, but none
    // is lost either.
    const auto left = work_.List(&error);
    for (const Entry& entry : left.value_or(std::vector<Entry>{})) {
        PrintError("watch: " + work_.PathOf(entry.name) + " was left without a record; it goes back to " +
                   inbox_.Path());
        PutBack(entry.name);
    }
    return true;
}

bool Session::RecoverFrom(WatchRecord record, const std::string& recordName) {
    std::string error;
    bool inUse = false;
    const auto there = work_.Identify(record.name, &error, &inUse);
    if (!there && inUse) {
        // Another program holds it: put back unchecked, it could be
        // imported twice.
        PrintError("watch: " + work_.PathOf(record.name) + ", which a stopped watch was importing, is held open " +
                   "by another program (" + error + "); the watch starts once it is closed");
        return false;
    }
    if (!there) {
        // The file had not yet been moved in, or was already moved out.
        RemoveRecord(recordName);
        return true;
    }
    if (!(*there == record.source)) {
        PrintError("watch: " + work_.PathOf(record.name) +
                   " is not the file the record describes; the record is "
                   "not acted on and the file goes back to " +
                   inbox_.Path() + " to be imported");
        PutBack(record.name);
        RemoveRecord(recordName);
        return true;
    }
    if (record.version == 1 && record.phase == WatchRecord::Phase::Taken)
        return RecoverEarlierTaken(std::move(record), recordName);
    const std::string again = "; the file goes back to " + inbox_.Path() + " to be imported again";
    switch (record.phase) {
    case WatchRecord::Phase::Taken:
        // An append begins only once the record says "writing", a new
        // document is renamed into place only once it says "imported".
        ClearWriterLeftovers(record.document);
        PutBack(record.name);
        RemoveRecord(recordName);
        PrintError("watch: " + record.name + " was being imported when a watch stopped; nothing of it had reached " +
                   record.document + again);
        return true;
    case WatchRecord::Phase::Writing: {
        const Undone undone = UndoWriting(record);
        if (undone.busy) return SayBusy(*undone.error, record);
        if (undone.whole) {
            record.phase = WatchRecord::Phase::Imported;
            PrintError("watch: finishing the import of " + record.name + " into " + record.document +
                       ", which a stopped watch left with every image in");
            break;
        }
        if (undone.keptInPart) {
            record.phase = WatchRecord::Phase::Failed;
            record.message = "a watch stopped while importing it into " + record.document + "; " + *undone.error;
            if (auto recordError = WriteRecord(record, recordName)) PrintError("watch: " + *recordError);
            break;
        }
        if (undone.error) PrintError("watch: " + *undone.error);
        PutBack(record.name);
        if (undone.setAside) {
            PrintError("watch: " + record.name + " was being imported when a watch stopped; its import into " +
                       record.document + " was not undone, and the record was set aside as " + recordName +
                       RejectedSuffix + again);
            SetRecordAside(recordName);
        } else {
            PrintError("watch: " + record.name + " was being imported when a watch stopped; its import into " +
                       record.document + " was undone" + again);
            RemoveRecord(recordName);
        }
        return true;
    }
    case WatchRecord::Phase::Imported:
        // The journal of an append killed before it went names the end of
        // its last image: removed, nothing cut.
        ClearWriterLeftovers(record.document);
        if (!record.documentExisted) {
            if (!IsTheRecordedFile(record)) {
                // Stopped before the rename: the new document never was.
                PutBack(record.name);
                RemoveRecord(recordName);
                PrintError("watch: " + record.name + " was being imported when a watch stopped, before " +
                           record.document + " was put in place" + again);
                return true;
            }
        }
        PrintError("watch: finishing the import of " + record.name + " into " + record.document +
                   ", which a stopped watch left");
        break;
    case WatchRecord::Phase::Failed: break;
    }
    (void)Finish(std::move(record), recordName);
    return true;
}

bool Session::RecoverEarlierTaken(WatchRecord record, const std::string& recordName) {
    if (!record.documentExisted) ClearWriterLeftovers(record.document);
    // A document made whole by a rename is there only when the import
    // ended; an append is cut back to where it began.
    if (!record.documentExisted && PathExists(record.document)) {
        record.phase = WatchRecord::Phase::Imported;
        PrintError("watch: finishing the import of " + record.name + " into " + record.document +
                   ", which a stopped watch left");
        (void)Finish(std::move(record), recordName);
        return true;
    }
    const Undone undone = UndoByRecordedSize(record);
    if (undone.busy) return SayBusy(*undone.error, record);
    if (undone.error) PrintError("watch: " + *undone.error);
    PutBack(record.name);
    if (undone.setAside) {
        PrintError("watch: " + record.name + " was being imported when a watch stopped; its import into " +
                   record.document + " was not undone, and the record was set aside as " + recordName + RejectedSuffix +
                   "; the file goes back to " + inbox_.Path());
        SetRecordAside(recordName);
    } else {
        PrintError("watch: " + record.name + " was being imported when a watch stopped; its import into " +
                   record.document + " was undone and it is imported again");
        RemoveRecord(recordName);
    }
    return true;
}

bool Session::SayBusy(const std::string& error, const WatchRecord& record) const {
    PrintError("watch: " + error + "; what a stopped watch left of the import of " + record.name +
               " can be finished only with it free, so the watch does not start; start it again later");
    return false;
}

void Session::ClearWriterLeftovers(const std::string& document) {
    // A writer killed before its document was put in place left its lock
    // file and private copy, one killed before its journal went the journal
    // (naming the end of its last image); the next writer's lock clears
    // them, and no other writer may come for a name the watch chose afresh.
    std::string error;
    const auto writer = LockForWriting(document, options_.waitSeconds, &error);
    if (!writer) {
        PrintError("watch: " + error);
        return;
    }
    const Rollback rollback = RollBackLeftoverJournalLocked(document, *writer);
    if (rollback.what != Rollback::What::Nothing) PrintError(rollback.message);
}

std::vector<std::optional<Handled>> Session::TakeAll(const std::vector<Entry>& entries) {
    std::vector<std::optional<Handled>> handled(entries.size());
    std::atomic<bool> ended{false};
    const auto mayStart = [&] { return !ended.load() && platform::InterruptingSignal() == 0 && !StopRequested(); };
    // The import's own summary lines give way to the watch's line per file.
    const OutputSettings settings = CurrentOutputSettings();
    OutputSettings quiet = settings;
    quiet.verbosity = Verbosity::Quiet;
    SetOutputSettings(quiet);
    RunOnJobs(entries.size(), std::max(options_.jobs, 1u), mayStart, [&](size_t i, unsigned job) {
        handled[i] = Take(entries[i], job);
        if (handled[i] == Handled::Interrupted || handled[i] == Handled::DocumentRefused) ended.store(true);
    });
    SetOutputSettings(settings);
    return handled;
}

Handled Session::Take(const Entry& entry, unsigned job) {
    std::string error;
    bool inUse = false;
    const auto identity = inbox_.Identify(entry.name, &error, &inUse);
    // Its writer still has it open: it settles again first.
    if (!identity && inUse) return Handled::Postponed;
    if (!identity) {
        PrintError("watch: " + inbox_.PathOf(entry.name) + ": " + error + "; it is left where it is");
        std::lock_guard lock(*state_);
        skipped_.insert(entry.name);
        return Handled::Postponed;
    }
    if (!SameStat(*identity, entry)) return Handled::Changed;
    WatchRecord record = Plan(entry.name, *identity);
    const std::string document = record.document;
    const Handled handled = Carry(std::move(record), RecordNameOf(job));
    std::lock_guard lock(*state_);
    planned_.erase(document);
    return handled;
}

Handled Session::Carry(WatchRecord record, const std::string& recordName) {
    std::string error;
    if (auto recordError = WriteRecord(record, recordName)) {
        PrintError("watch: " + *recordError + "; " + record.name + " waits in INBOX until it can be written");
        return Handled::Postponed;
    }
    const auto moved = inbox_.MoveTo(record.name, work_, record.name, &error);
    if (!moved || *moved != record.name) {
        if (moved) (void)work_.MoveTo(*moved, inbox_, record.name, &error);
        PrintError("watch: " + error);
        RemoveRecord(recordName);
        return Handled::Postponed;
    }
    // On the disk before the image is: a power cut must not bring the file
    // back into INBOX with its image in the document.
    if (options_.sync)
        if (auto syncError = work_.Sync()) PrintError("watch: " + *syncError);
    const auto start = std::chrono::steady_clock::now();
    std::string message;
    unsigned images = 0;
    // A failed import was taken back by its writer, under the lock.
    const Outcome outcome = Import(record, recordName, &message, &images);
    const bool imported = outcome == Outcome::Imported;
    if (!imported) {
        if (platform::InterruptingSignal() != 0 || outcome == Outcome::DocumentRefused) {
            PutBack(record.name);
            RemoveRecord(recordName);
            return platform::InterruptingSignal() != 0 ? Handled::Interrupted : Handled::DocumentRefused;
        }
    }
    // An import that ended well was recorded by its writer, under the lock.
    const bool recorded = imported && record.phase == WatchRecord::Phase::Imported;
    record.phase = imported ? WatchRecord::Phase::Imported : WatchRecord::Phase::Failed;
    record.message = message;
    if (!recorded)
        if (auto recordError = WriteRecord(record, recordName)) PrintError("watch: " + *recordError);
    const ReportLine line{inbox_.PathOf(record.name),       record.document, imported ? images : 0,
                          imported ? "imported" : "failed", message,         ElapsedMilliseconds(start)};
    if (auto reportError = report_.Write(line)) PrintError("watch: " + *reportError);
    return Finish(std::move(record), recordName);
}

Handled Session::Finish(WatchRecord record, const std::string& recordName) {
    const bool imported = record.phase == WatchRecord::Phase::Imported;
    std::string error;
    std::optional<std::string> movedAs;
    if (options_.keep) {
        Remember(record.name, record.source, imported ? "imported" : "failed");
        movedAs = work_.MoveTo(record.name, inbox_, record.name, &error);
    } else if (imported) {
        movedAs = work_.MoveTo(record.name, done_, record.name, &error);
    } else {
        movedAs = work_.MoveTo(record.name, failed_, record.name, &error);
        if (movedAs)
            if (auto noteError = failed_.WriteWhole(*movedAs + ".txt", record.message + "\n", options_.sync))
                PrintError("watch: " + *noteError);
    }
    if (!movedAs) PrintError("watch: " + error);
    // The move is on the disk before the record goes: a file found in the
    // working folder without a record is imported again.
    const Folder& into = options_.keep ? inbox_ : imported ? done_ : failed_;
    if (movedAs && options_.sync)
        if (auto syncError = into.Sync()) PrintError("watch: " + *syncError);
    RemoveRecord(recordName);
    const std::string where = !movedAs        ? "left in " + work_.Path()
                              : options_.keep ? "kept in " + inbox_.Path()
                              : imported      ? "moved to " + done_.PathOf(*movedAs)
                                              : "moved to " + failed_.PathOf(*movedAs);
    if (imported)
        SayDone(record.name + ": imported into " + record.document + "; " + where);
    else
        PrintError(record.name + ": not imported (" + record.message + "); " + where);
    return imported ? Handled::Imported : Handled::Failed;
}

}  // namespace cli::watch
