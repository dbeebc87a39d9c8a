// `--pages all|N,M-K,L-`: which pages of each source to import.
#ifndef TOOLS_CLI_PAGE_SELECTION_H
#define TOOLS_CLI_PAGE_SELECTION_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

struct PageSelection {
    bool all = false;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;  // 1-based, first <= last, in the order given
};

// Bounds a range's length, so that a mistyped number cannot ask for billions
// of pages; no TIFF file that fits the host's 4 GiB has more directories.
inline constexpr uint32_t MaxPageNumber = 0xFFFF;

// None when text is not "all" or a comma-separated list of N, N-M and N-
// with 1 <= N <= M <= MaxPageNumber, or when its ranges name more than
// MaxPageNumber pages in all (repeats counted).  N- (open, to the file's
// last page) is the range N-MaxPageNumber.
[[nodiscard]] std::optional<PageSelection> ParsePageSelection(const std::string& text);

// The selected page numbers of a file of `count` pages, in order; those past
// the last page go to *missing, but for a range open to the end (ending at
// MaxPageNumber), which misses only its first page where the file has none.
[[nodiscard]] std::vector<uint32_t> SelectedPages(const PageSelection& selection, uint32_t count,
                                                  std::vector<uint32_t>* missing);

}  // namespace cli

#endif
