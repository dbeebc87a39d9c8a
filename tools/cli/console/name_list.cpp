/*
 * Joins up to NamesShown names with commas and counts the rest: seven names end in "and 2 more".
 */
#include "tools/cli/console/name_list.h"

namespace cli {

std::string ShortNameList(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size() && i < NamesShown; ++i) text += (i == 0 ? "" : ", ") + names[i];
    if (names.size() > NamesShown) text += " and " + std::to_string(names.size() - NamesShown) + " more";
    return text;
}

}  // namespace cli
