/*
 * Turns a page list into ranges without looking at a file, then turns those ranges into page
 * numbers once a file's page count is known. An open range is stored as one ending at
 * MaxPageNumber, and SelectedPages knows it by that value alone, so a typed 3-65535 is treated
 * just as 3- is.
 */
#include "tools/cli/pages/page_selection.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace cli {
namespace {

// A whole decimal page number from 1 to MaxPageNumber.
std::optional<uint32_t> ParsePageNumber(const std::string& text) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars takes no sign or leading space and reports overflow as an error; stop short of
    // end means trailing characters, as in "3x".
    if (text.empty() || error != std::errc() || stop != end || value < 1 || value > MaxPageNumber) return std::nullopt;
    return value;
}

}  // namespace

std::optional<PageSelection> ParsePageSelection(const std::string& text) {
    PageSelection selection;
    if (text == "all") {
        selection.all = true;
        return selection;
    }
    std::stringstream items(text);
    std::string item;
    uint64_t named = 0;
    while (std::getline(items, item, ',')) {
        const size_t dash = item.find('-');
        // Without a dash, substr(0, npos) is the whole item; "-5" leaves an empty first number,
        // which is refused.
        const auto first = ParsePageNumber(item.substr(0, dash));
        const auto last = dash == std::string::npos ? first
                          : dash + 1 == item.size() ? std::optional<uint32_t>(MaxPageNumber)
                                                    : ParsePageNumber(item.substr(dash + 1));
        if (!first || !last || *last < *first) return std::nullopt;
        // Ranges repeated by the thousand would name billions of pages.
        named += *last - *first + 1;
        // Repeats count too: "1-65535,1" names 65536 pages and is refused.
        if (named > MaxPageNumber) return std::nullopt;
        selection.ranges.emplace_back(*first, *last);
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
    for (const auto& [first, last] : selection.ranges) {
        if (last == MaxPageNumber && first > count) missing->push_back(first);
        const uint32_t end = last == MaxPageNumber ? std::min(last, count) : last;
        // With 3 pages, 2-5 selects 2 and 3 and reports 4 and 5 missing; overlapping ranges select
        // a page again.
        for (uint32_t page = first; page <= end; ++page) (page <= count ? pages : *missing).push_back(page);
    }
    return pages;
}

}  // namespace cli
