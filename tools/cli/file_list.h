// `--files-from LIST`: the names of more sources, one a line or, with -0,
// each ended by a NUL byte as `find -print0` writes them.
#ifndef TOOLS_CLI_FILE_LIST_H
#define TOOLS_CLI_FILE_LIST_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class ListSeparator { Newline, Nul };

// The names in text; empty names (blank lines) are left out.
[[nodiscard]] std::vector<std::string> SplitFileList(std::string_view text, ListSeparator separator);

// The names in the file list ("-": standard input); none with *error set.
[[nodiscard]] std::optional<std::vector<std::string>> ReadFileList(const std::string& list, ListSeparator separator,
                                                                   std::string* error);

}  // namespace cli

#endif
