/*
 * Decides whether a failed import is to be blamed on the output side, and words the message if so.
 * A write status settles it alone. A file creation status could also mean the source, so the
 * temporary folder is named only when the source opens and a trial file cannot be made there.
 */
#include "tools/cli/failure_cause.h"

#include <cstdio>

#include "tools/cli/platform.h"
#include "tools/cli/status_display.h"
#include "velmora/velmora.h"

namespace cli {
namespace {

// The statuses with which making the temporary file fails.
bool IsFileCreationStatus(Status status) {
    switch (status) {
    case VelmoraFileNotFound:
    case VelmoraAccessDenied:
    case VelmoraFileExists:
    case VelmoraPathTooLong: return true;
    default: return false;
    }
}

bool CanRead(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

// Only the document and the temporary file are written.
bool IsWriteStatus(Status status) {
    return status == VelmoraWriteError || status == VelmoraFileTooLarge || status == VelmoraOutputTooLarge;
}

// Path "/tmp" with variable "TMPDIR" reads "/tmp (TMPDIR)"; without a variable the path stands
// alone.
std::string Named(const platform::TempFolder& folder) {
    return folder.variable.empty() ? folder.path : folder.path + " (" + folder.variable + ")";
}

}  // namespace

std::optional<std::string> OutputSideFailure(Status status, const std::string& source, const std::string& document) {
    const platform::TempFolder folder = platform::HostTempFolder();
    const std::string statusText = VelmoraStatusText(status) + std::string(" (status ") + StatusHex(status) + ")";
    if (IsWriteStatus(status))
        return "cannot write " + document + " or the temporary file in " + Named(folder) + ": " + statusText + "; " +
               source + " was not imported";
    // A source that cannot be opened explains the status by itself, so the folder is not probed
    // then.
    if (!IsFileCreationStatus(status) || !CanRead(source)) return std::nullopt;
    const auto reason = platform::ProbeCreateFileIn(folder.path);
    // No reason means the trial file could be made: the folder is not the cause.
    if (!reason) return std::nullopt;
    return "cannot create a temporary file in " + Named(folder) + ": " + *reason +
           (folder.variable.empty() ? "" : "; set " + folder.variable + " to a folder you can write to") + " (" +
           source + " was not imported)";
}

}  // namespace cli
