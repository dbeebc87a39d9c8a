// Names in one line of a message, kept short: a summary after an
// interruption may have thousands of sources left, which a report (when
// asked for) lists one a line.
#ifndef TOOLS_CLI_NAME_LIST_H
#define TOOLS_CLI_NAME_LIST_H

#include <cstddef>
#include <string>
#include <vector>

namespace cli {

// The names a message lists before it gives the count of the rest.
inline constexpr size_t NamesShown = 5;

// "a.tif, b.tif, c.tif", or the first NamesShown then "and N more".
[[nodiscard]] std::string ShortNameList(const std::vector<std::string>& names);

}  // namespace cli

#endif
