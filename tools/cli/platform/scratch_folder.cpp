/*
 * Moves a newly made temporary folder into a ScratchFolder, or passes on the failure to make it.
 */
#include "tools/cli/platform/scratch_folder.h"

namespace cli {

std::optional<ScratchFolder> ScratchFolder::Create(std::string* error) {
    auto folder = TemporaryFile::InTempFolder("scratch", platform::EntryKind::Folder, error);
    if (!folder) return std::nullopt;
    return ScratchFolder(std::move(*folder));
}

}  // namespace cli
