#include "tools/cli/failure_cause.h"

#include <cstdio>

#include "tools/cli/platform.h"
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

}  // namespace

std::optional<std::string> TempFolderFailure(Status status, const std::string& source) {
    if (!IsFileCreationStatus(status) || !CanRead(source)) return std::nullopt;
    const platform::TempFolder folder = platform::HostTempFolder();
    const auto reason = platform::ProbeCreateFileIn(folder.path);
    if (!reason) return std::nullopt;
    const std::string named = folder.variable.empty() ? folder.path : folder.path + " (" + folder.variable + ")";
    return "cannot create a temporary file in " + named + ": " + *reason +
           (folder.variable.empty() ? "" : "; set " + folder.variable + " to a folder you can write to");
}

}  // namespace cli
