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

struct WatchRecord {
    enum class Phase { Taken, Imported, Failed };
    Phase phase = Phase::Taken;
    std::string name;  // in INBOX, and in its working folder while imported
    SourceIdentity source;
    std::string document;
    bool documentExisted = false;  // the import appended to it
    uint64_t documentSize = 0;     // ... which was this long
    uint64_t documentDevice = 0, documentInode = 0;
    std::string message;  // Failed: why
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
