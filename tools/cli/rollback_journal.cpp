#include "tools/cli/rollback_journal.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <utility>

#include "tools/cli/document_file.h"
#include "tools/cli/document_lock.h"
#include "tools/cli/platform.h"
#include "tools/document/crc32.h"

namespace cli {
namespace {

// One short line, rewritten in place, with a CRC-32 over what comes before
// it, so that a torn write is recognised.  Appending starts only once a
// valid journal is durable, and a new size is recorded only once the image
// before it is durable; so a journal that does not read back whole was torn
// while the document's end was complete, and is dropped.  The line also
// names the document's file number, so that a journal is never applied to
// another file that took the document's name since.
constexpr const char* Magic = "tiffimport rollback journal 1";

struct JournalEntry {
    uint64_t size = 0;
    uint64_t file = 0;
};

std::string JournalLine(const JournalEntry& entry) {
    char body[112];
    std::snprintf(body, sizeof body, "%s size %020" PRIu64 " file %020" PRIu64, Magic, entry.size, entry.file);
    const auto crc = document::Crc32(std::span(reinterpret_cast<const uint8_t*>(body), std::strlen(body)));
    char line[128];
    std::snprintf(line, sizeof line, "%s crc %08X\n", body, static_cast<unsigned>(crc));
    return line;
}

std::optional<JournalEntry> ReadJournal(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    char text[160] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    JournalEntry entry;
    if (got == 0 || std::sscanf(text, "tiffimport rollback journal 1 size %" SCNu64 " file %" SCNu64, &entry.size,
                                &entry.file) != 2)
        return std::nullopt;
    if (JournalLine(entry) != std::string(text, got)) return std::nullopt;
    return entry;
}

std::optional<std::string> WriteJournal(const std::string& path, const JournalEntry& entry, Durability durability) {
    FILE* file = std::fopen(path.c_str(), "r+b");
    if (file == nullptr) file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return "cannot create " + path + ": " + std::strerror(errno);
    const std::string line = JournalLine(entry);
    const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) return "cannot write " + path;
    if (durability == Durability::NotSynced) return std::nullopt;
    if (auto error = platform::SyncFile(path)) return "cannot write " + path + " to the disk: " + *error;
    return std::nullopt;
}

std::string FolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// ".NAME.tiffimport-XXXXXX", as CreateSiblingTemp makes them.
bool IsPrivateSiblingOf(const std::string& entry, const std::string& documentName) {
    const std::string prefix = "." + documentName + ".tiffimport-";
    return entry.size() == prefix.size() + 6 && entry.compare(0, prefix.size(), prefix) == 0;
}

void RemovePrivateSiblings(const std::string& document) {
    const std::string name = std::filesystem::path(document).filename().string();
    const std::filesystem::path folder = FolderOf(document);
    for (const std::string& entry : platform::NamesStartingWith(folder.string(), "." + name + ".tiffimport-"))
        if (IsPrivateSiblingOf(entry, name)) (void)RemoveIfPresent((folder / entry).string());
}

}  // namespace

std::optional<AppendJournal> AppendJournal::Begin(const std::string& document, uint64_t size, Durability durability,
                                                  std::string* error) {
    const uint64_t file = platform::Identify(document).inode;
    if (auto failure = WriteJournal(JournalOf(document), {size, file}, durability)) {
        *error = *failure;
        (void)RemoveIfPresent(JournalOf(document));
        return std::nullopt;
    }
    // The journal's name must be durable before the document changes.
    if (durability == Durability::Synced)
        if (auto failure = platform::SyncFolder(FolderOf(document))) {
            *error = "cannot write the folder of " + document + " to the disk: " + *failure;
            (void)RemoveIfPresent(JournalOf(document));
            return std::nullopt;
        }
    return AppendJournal(document, size, file, durability);
}

AppendJournal::AppendJournal(AppendJournal&& other) noexcept
    : document_(std::move(other.document_)),
      committed_(other.committed_),
      file_(other.file_),
      durability_(other.durability_),
      active_(std::exchange(other.active_, false)) {}

// Only the file journalled is cut back, never one that took its name.
AppendJournal::~AppendJournal() {
    if (!active_) return;
    const auto size = FileSize(document_);
    if (platform::Identify(document_).inode == file_ && size && *size > committed_ &&
        TruncateTo(document_, committed_))
        return;
    (void)RemoveIfPresent(JournalOf(document_));
}

std::optional<std::string> AppendJournal::Commit(uint64_t size) {
    if (durability_ == Durability::Synced)
        if (auto error = platform::SyncFile(document_)) return "cannot write " + document_ + " to the disk: " + *error;
    if (auto error = WriteJournal(JournalOf(document_), {size, file_}, durability_)) return error;
    committed_ = size;
    return std::nullopt;
}

Rollback RollBackLeftoverJournalLocked(const std::string& document) {
    RemovePrivateSiblings(document);
    const std::string journal = JournalOf(document);
    if (!PathExists(journal)) return {};
    const auto entry = ReadJournal(journal);
    const auto actual = FileSize(document);
    Rollback result;
    if (entry && actual && *actual > entry->size) {
        if (platform::Identify(document).inode != entry->file) {
            result = {Rollback::What::Dropped, "removed " + journal + ", left by a crashed append to another file that " +
                                                   document + " has replaced since; " + document + " is unchanged"};
        } else if (auto error = TruncateTo(document, entry->size)) {
            return {Rollback::What::Failed, "cannot roll back the unfinished append to " + document + " (" + *error +
                                                "); it ends in a partial image"};
        } else {
            (void)platform::SyncFile(document);
            result = {Rollback::What::RolledBack, "rolled back an unfinished append to " + document + ": cut from " +
                                                      std::to_string(*actual) + " back to " +
                                                      std::to_string(entry->size) +
                                                      " bytes, the end of its last complete image"};
        }
    }
    if (auto error = RemoveIfPresent(journal))
        return {Rollback::What::Failed, "cannot remove " + journal + ": " + *error};
    return result;
}

Rollback RollBackLeftoverJournal(const std::string& document) {
    // A crashed writer leaves its lock file (on Windows also that goes) or a
    // journal; without either there is nothing to do, and a reader makes no
    // file beside what it reads.
    if (!PathExists(JournalOf(document)) && !PathExists(LockFileOf(document))) return {};
    // Only a document file has a journal; on Windows "NUL.journal" is the
    // NUL device again, and seems to exist.
    const platform::FileKind kind = platform::Identify(document).kind;
    if (kind != platform::FileKind::Regular && kind != platform::FileKind::Missing) return {};
    platform::HeldLock lock;
    std::string reason;
    switch (platform::TryLock(LockFileOf(document), platform::LockKind::Exclusive, platform::LockFile::Create, &lock,
                              &reason)) {
    case platform::LockResult::Locked: return RollBackLeftoverJournalLocked(document);
    case platform::LockResult::Busy: return {};  // the writer finishes or rolls back itself
    case platform::LockResult::Failed: break;
    }
    // No lock file can be made (a read-only folder): nothing to roll back
    // unless a journal is there.
    if (!PathExists(JournalOf(document))) return {};
    return {Rollback::What::Failed, document + " has an unfinished append (" + JournalOf(document) +
                                        ") that cannot be rolled back here (" + reason +
                                        "); run any tiffimport command on it where the folder is writable"};
}

}  // namespace cli
