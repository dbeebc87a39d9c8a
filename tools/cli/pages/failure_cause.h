// Failures the filter reports as a file status but that lie on the output
// side, so that the message names the document or the temporary folder,
// not the source: the host's temporary folder (where a compressed page is
// expanded) missing or not writable shows as "file not found" or "access
// denied" of the import, though the source is fine; a full disk or a file
// size limit as a write error.
#ifndef TOOLS_CLI_FAILURE_CAUSE_H
#define TOOLS_CLI_FAILURE_CAUSE_H

#include <optional>
#include <string>

#include "host/host_services.h"
#include "tools/cli/console/status_display.h"

namespace cli {

// The message for a failed import of the file at source (which messages
// call label: "x.tif page 2", "standard input") into document when the
// failure lies on the output side; none when it is the source's.
[[nodiscard]] std::optional<std::string> OutputSideFailure(Status status, const std::string& source,
                                                           const std::string& label, const std::string& document);

// The text for a failed import of source: FailureText, except for a BigTIFF
// file, whose failure in the filter would otherwise read as damage.
[[nodiscard]] std::string SourceFailureText(Status status, const std::string& source, const ImportContext& context,
                                            HostModule module);

// The status's text, where the host's text would mislead: a file that
// passed the size limit set for this process (`ulimit -f`) is said as
// such, not as passing 4 GiB.
[[nodiscard]] std::string StatusTextOf(Status status);

}  // namespace cli

#endif
