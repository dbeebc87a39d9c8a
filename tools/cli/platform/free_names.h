// Names for a new file that must not take the place of another: the first
// free one of a numbered series, and (POSIX) a rename that never replaces.
#ifndef TOOLS_CLI_FREE_NAMES_H
#define TOOLS_CLI_FREE_NAMES_H

#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace cli::platform {

// What became of a name offered.
enum class Offer { Taken, Accepted, Failed };

// Offers stem + extension, then stem-2 + extension, stem-3 + extension, ...
// to take until it accepts one; that name, or none when take failed or the
// first `tries` names were all taken.  Where the name is taken by the step
// that uses it (a rename that refuses an existing name), no other process
// can take it in between.
[[nodiscard]] std::optional<std::string> FirstFreeName(const std::string& stem, const std::string& extension,
                                                       const std::function<Offer(const std::string& name)>& take,
                                                       unsigned tries = std::numeric_limits<unsigned>::max());

// FirstFreeName for a file name: "a.tif", then "a-2.tif", "a-3.tif", ...;
// the extension is what follows the last dot (a name that begins with its
// only dot has none), found in the bytes of the name, whatever code page
// they are in.
[[nodiscard]] std::optional<std::string> FirstFreeNameLike(const std::string& name,
                                                           const std::function<Offer(const std::string& name)>& take,
                                                           unsigned tries = std::numeric_limits<unsigned>::max());

#if !defined(_WIN32)
// Renames from (in the folder fromFolder, a descriptor or AT_FDCWD) to to
// (in toFolder) unless to exists then, even where the file system has no
// RENAME_NOREPLACE: there by a hard link, which refuses an existing name
// too, and the old name removed after.  False with errno set (EEXIST when
// to is taken) when it is not moved.
[[nodiscard]] bool RenameWithoutReplacing(int fromFolder, const std::string& from, int toFolder,
                                          const std::string& to);
#endif

}  // namespace cli::platform

#endif
