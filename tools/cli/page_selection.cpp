/*
 * Turns the text of a page selection into ranges, and later the ranges into page numbers for a
 * file of known length. Parsing does not know the page count, so it checks only form and limits;
 * SelectedPages separates out the pages past the end.
 */
#include "tools/cli/page_selection.h"

#include <sstream>

#include "tools/cli/arguments.h"

namespace cli {

std::optional<PageSelection> ParsePageSelection(const std::string& text) {
    PageSelection selection;
    if (text == "all") {
        selection.all = true;
        return selection;
    }
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        const size_t dash = item.find('-');
        const auto first = ParseNumber(item.substr(0, dash), 1, MaxPageNumber);
        // Without a dash, "4" becomes the range 4 to 4; "2-5" becomes 2 to 5, and "5-2" is refused
        // below.
        const auto last = dash == std::string::npos ? first : ParseNumber(item.substr(dash + 1), 1, MaxPageNumber);
        if (!first || !last || *last < *first) return std::nullopt;
        selection.ranges.emplace_back(static_cast<uint32_t>(*first), static_cast<uint32_t>(*last));
    }
    // getline drops a trailing empty item: "1," is as wrong as ",1".
    if (selection.ranges.empty() || text.back() == ',') return std::nullopt;
    return selection;
}

std::vector<uint32_t> SelectedPages(const PageSelection& selection, uint32_t count, std::vector<uint32_t>* missing) {
    std::vector<uint32_t> pages;
    if (selection.all) {
        for (uint32_t page = 1; page <= count; ++page) pages.push_back(page);
        return pages;
    }
    // Order and repeats are kept: with 3 pages, "3-4,1,3" gives 3, 1, 3 and puts 4 in missing.
    for (const auto& [first, last] : selection.ranges)
        for (uint32_t page = first; page <= last; ++page) (page <= count ? pages : *missing).push_back(page);
    return pages;
}

}  // namespace cli
