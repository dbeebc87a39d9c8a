// Before anything is appended to a document it is checked: an image
// appended after damage could never be reached, and the rollback journal
// takes the document's size for the end of a sound image.
//
// The check walks every record of the document and proves each image
// whole, every band against its CRC-32, unless the last command that
// appended to it recorded the end it left sound (sound_end.h) and the
// document is unchanged since: then only the last image is read and
// proved, so that the check costs the same however large the document is.
#ifndef TOOLS_CLI_APPEND_CHECK_H
#define TOOLS_CLI_APPEND_CHECK_H

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

struct AppendCheck {
    // Why the document must not be extended (what is wrong and where);
    // none when it may.
    std::optional<std::string> damage;
    uint64_t lastImage = 0;  // where its last image begins (0: it has none)
};

[[nodiscard]] AppendCheck CheckBeforeAppend(const std::string& path);

}  // namespace cli

#endif
