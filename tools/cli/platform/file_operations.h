// The file operations around the filter's calls, one implementation per
// system (platform_posix.cpp, platform_win32.cpp): look at files, cut a
// failed import back off, and put a finished document in place.
#ifndef TOOLS_CLI_FILE_OPERATIONS_H
#define TOOLS_CLI_FILE_OPERATIONS_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace cli {

[[nodiscard]] bool PathExists(const std::string& path);
// The folder path lies in; "." for a bare name.
[[nodiscard]] inline std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}
// Size of a regular file; none if it cannot be examined.
[[nodiscard]] std::optional<uint64_t> FileSize(const std::string& path);

// Whether the existing file can be opened for writing: none, or why not.
[[nodiscard]] std::optional<std::string> CheckWritable(const std::string& path);

// Cuts the file back to size; on failure returns the reason.
[[nodiscard]] std::optional<std::string> TruncateTo(const std::string& path, uint64_t size);
// Removes the file; a file that is not there counts as removed.
[[nodiscard]] std::optional<std::string> RemoveIfPresent(const std::string& path);

enum class Replace { Never, Allowed };
// Moves `from` to `to`.  With Replace::Never an existing `to` is kept and
// the move fails, even if `to` appeared after it was first checked.
[[nodiscard]] std::optional<std::string> MoveInto(const std::string& from, const std::string& to, Replace replace);

// The default mode of a new file (0666 less the umask); read once, before
// any worker thread starts.
[[nodiscard]] unsigned NewFileMode();

}  // namespace cli

#endif
