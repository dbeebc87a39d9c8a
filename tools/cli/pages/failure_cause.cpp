/*
 * Words the message for a failed import after working out which file the failure belongs to.
 * OutputSideFailure goes by the status first, then by whether the source opens and whether the
 * temporary folder takes a new file, and returns nothing when these do not point to the output
 * side. SourceFailureText words a failure of the source. The checks look at the file system after
 * the failure, so they see its state at that moment.
 */
#include "tools/cli/pages/failure_cause.h"

#include <cerrno>
#include <cstdio>

#include "tools/cli/platform/platform.h"
#include "tools/cli/console/status_display.h"
#include "tools/cli/platform/temporary_files.h"
#include "tools/cli/pages/tiff_file.h"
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

}  // namespace

std::string SourceFailureText(Status status, const std::string& source, const ImportContext& context,
                              HostModule module) {
    // The filter reads a BigTIFF's header as a classic one and runs off the
    // end of the file, or refuses what it finds there.
    if (IsBigTiffFile(source))
        return "a BigTIFF file (TIFF version 43), which the import filter reads only through conversion";
    return FailureText(status, context, module);
}

std::string StatusTextOf(Status status) {
    // The mask drops the bits from 0x8000 up, so a status with a flag set there still matches.
    // Both conditions are needed: without a size limit on the process, the host's own text is
    // kept.
    if ((status & 0x7FFF) == VelmoraFileTooLarge && platform::FileSizeLimited()) return platform::ErrorText(EFBIG);
    return VelmoraStatusText(status);
}

std::optional<std::string> OutputSideFailure(Status status, const std::string& source, const std::string& label,
                                             const std::string& document) {
    const std::string statusText = StatusTextOf(status) + " (status " + StatusHex(status) + ")";
    if (IsWriteStatus(status))
        return "cannot write " + document + " or the temporary file in " + DescribedTempFolder() + ": " + statusText +
               "; " + label + " was not imported";
    // These codes can equally concern the source, so one that cannot be opened for reading ends
    // the search here and keeps the blame.
    if (!IsFileCreationStatus(status) || !CanRead(source)) return std::nullopt;
    // The probe tries the suspected step again and supplies the reason shown. If a file can be
    // created now, nothing proves the folder at fault and no message is given.
    const auto reason = platform::ProbeCreateFileIn(platform::HostTempFolder().path);
    if (!reason) return std::nullopt;
    const platform::TempFolder folder = platform::HostTempFolder();
    return "cannot create a temporary file in " + DescribedTempFolder() + ": " + *reason +
           (folder.variable.empty() ? "" : TempFolderHint("you can write to")) + " (" + label + " was not imported)";
}

}  // namespace cli
