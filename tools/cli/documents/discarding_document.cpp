/*
 * Asks velmora for an output, keeps the name it fills in, and has the output removed when the
 * owner ends.
 */
#include "tools/cli/documents/discarding_document.h"

#include "tools/cli/console/status_display.h"
#include "tools/cli/pages/failure_cause.h"
#include "velmora/velmora.h"

namespace cli {

std::optional<DiscardingDocument> DiscardingDocument::Add(std::string* error) {
    char name[64];
    if (const Status status = VelmoraAddDiscardingOutput(name, sizeof name); status != 0) {
        *error = "cannot make the scratch document: " + StatusTextOf(status) + " (status " + StatusHex(status) + ")";
        return std::nullopt;
    }
    return DiscardingDocument(name);
}

DiscardingDocument::~DiscardingDocument() {
    // The move constructor empties the name it took, so a moved-from object removes nothing.
    if (!name_.empty()) (void)VelmoraRemoveDiscardingOutput(name_.c_str());
}

}  // namespace cli
