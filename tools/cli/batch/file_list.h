// `--files-from LIST`: the names of more sources, one a line or, with -0,
// each ended by a NUL byte as `find -print0` writes them.  A line may end
// in CR LF, as lists written on Windows do.
#ifndef TOOLS_CLI_FILE_LIST_H
#define TOOLS_CLI_FILE_LIST_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class ListSeparator { Newline, Nul };

// What one list may hold, so that a list read from an endless stream
// (/dev/zero, a runaway pipe) is refused instead of filling memory:
// far more than any batch needs, and some tens of MiB of memory at most.
inline constexpr uint64_t MaxListBytes = uint64_t{16} << 20;
inline constexpr size_t MaxListNames = 1'000'000;
// The longest name a list may give: PATH_MAX (4096) with its ending NUL.
inline constexpr size_t MaxListedNameBytes = 4095;

// The names in text, which messages call listName; empty names (blank
// lines) are left out.  None, with *error set, when the text passes a
// limit above or, one a line, a name holds a NUL byte.
[[nodiscard]] std::optional<std::vector<std::string>> SplitFileList(std::string_view text, ListSeparator separator,
                                                                    const std::string& listName, std::string* error);

// The names in the file list ("-": standard input); none with *error set.
[[nodiscard]] std::optional<std::vector<std::string>> ReadFileList(const std::string& list, ListSeparator separator,
                                                                   std::string* error);

}  // namespace cli

#endif
