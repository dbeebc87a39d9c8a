// What the last command that appended to a document leaves beside it: the
// end it left sound.  ".NAME.tiffimport-sound" records the document's size,
// where its last image begins, which file it is (device and file number),
// the time the system last changed it, and the CRC-32 of the bytes before
// the size.  The check before the next append then reads the last image
// alone instead of the whole document, so that an append costs the same
// however large the document has grown.
//
// The record is evidence, never an order: it counts only while the
// document is the very file it names, unchanged since (size and change
// time, which every write moves on and no program can set back), with the
// bytes it names before that size; anything else and the whole document is
// checked again.  A record lost, torn or stale costs a whole check, never
// safety.
#ifndef TOOLS_CLI_SOUND_END_H
#define TOOLS_CLI_SOUND_END_H

#include <cstdint>
#include <optional>
#include <string>

#include "tools/cli/platform/platform.h"
#include "tools/document/byte_source.h"

namespace cli {

[[nodiscard]] std::string SoundEndOf(const std::string& document);

struct SoundEnd {
    platform::FileStamp stamp;  // the document's, its size the end of the last image
    uint64_t lastImage = 0;     // where the last image begins
    uint32_t tail = 0;          // CRC-32 of the (up to) 64 KiB before the size
};

// The line that records end, and the end a line records (none unless it
// reads back whole, CRC and all).
[[nodiscard]] std::string SoundEndLine(const SoundEnd& end);
[[nodiscard]] std::optional<SoundEnd> ParseSoundEndLine(const std::string& text);

// Records the document as it is now, its last image beginning at
// lastImage.  held reaches the document's file (the name, or the file the
// command holds); the record goes beside document.  Best effort: a record
// that cannot be written only makes the next check a whole one.
void RecordSoundEnd(const std::string& document, const std::string& held, uint64_t lastImage);

// Where the last image begins by the record beside document, when the
// record names the file source reads, unchanged since it was made.
[[nodiscard]] std::optional<uint64_t> RecordedLastImage(const std::string& document, document::FileSource& source);

}  // namespace cli

#endif
