// What a watch writes down before it touches a file of INBOX, so that a
// watch started after a crash can finish or undo exactly that: the file's
// identity, the document it goes into and how big that was, and how far the
// import got.  The record is text ending in its CRC-32; one that fails the
// check, or names a file that is not there, is reported and not acted on.
#ifndef TOOLS_CLI_WATCH_RECORD_H
#define TOOLS_CLI_WATCH_RECORD_H

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

// A file as it was when taken: the same name with other bytes is another
// file.  The CRC-32s of its first and last 64 KiB catch a rewrite that kept
// size and time.
struct SourceIdentity {
    uint64_t size = 0;
    int64_t mtimeNanoseconds = 0;
    uint64_t device = 0, inode = 0;
    uint32_t headCrc = 0, tailCrc = 0;
    bool operator==(const SourceIdentity&) const = default;
};

// An image end the import made durable, with the CRC-32 of the (up to)
// 64 KiB before it: whether those bytes are still the import's own.
struct ImageEnd {
    uint64_t end = 0;
    uint32_t tail = 0;
    uint32_t images = 0;  // of the import's, up to end
    bool operator==(const ImageEnd&) const = default;
};

// Taken: the file is about to be, or is, in the working folder; nothing of
// it is in any document.  Writing: an append to the document began at
// documentSize under its writer lock; the import's images end at the last
// of ends (the one before it in case the journal had not yet moved on).
// Imported: every image is in the document (an append, before its journal
// went) or in the new file documentInode (before its rename).
struct WatchRecord {
    enum class Phase { Taken, Writing, Imported, Failed };
    // 1: written by earlier releases, whose "taken" named a document size
    // read before the import took the document's lock.
    unsigned version = 2;
    Phase phase = Phase::Taken;
    std::string name;  // in INBOX, and in its working folder while imported
    SourceIdentity source;
    std::string document;
    bool documentExisted = false;  // the import appended to it
    uint64_t documentSize = 0;     // ... which was this long
    uint64_t documentDevice = 0, documentInode = 0;
    uint32_t documentTail = 0;   // CRC-32 of the 64 KiB before documentSize
    ImageEnd ends[2];            // Writing: the last two images made durable, the latest second
    uint32_t imagesPlanned = 0;  // Writing: how many the import means to add, once known
    std::string message;         // Failed: why
};

// Names may hold any byte but '/' and NUL, newlines included: they are
// written as hex.
[[nodiscard]] std::string HexOf(const std::string& bytes);
[[nodiscard]] std::optional<std::string> BytesOfHex(const std::string& hex);

[[nodiscard]] std::string RecordText(const WatchRecord& record);
// None, with *error, when text is not a whole record of this program.
[[nodiscard]] std::optional<WatchRecord> ParseRecord(const std::string& text, std::string* error);

}  // namespace cli

#endif
