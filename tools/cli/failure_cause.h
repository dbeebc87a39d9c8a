// Failures the filter reports as a file status but that lie on the output
// side: the host's temporary folder (where a compressed page is expanded)
// missing or not writable shows as "file not found" or "access denied" of
// the import, though the source is fine.
#ifndef TOOLS_CLI_FAILURE_CAUSE_H
#define TOOLS_CLI_FAILURE_CAUSE_H

#include <optional>
#include <string>

#include "host/host_services.h"

namespace cli {

// The message naming the temporary folder, when status is a file status of
// the host, source can be read, and no file can be made in the folder.
[[nodiscard]] std::optional<std::string> TempFolderFailure(Status status, const std::string& source);

}  // namespace cli

#endif
