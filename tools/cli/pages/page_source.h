// The pages of one source as the filter is to see them.  The filter reads
// the first directory of the file it is given; page 1 is the file itself,
// every other page a velmora source view whose header names that page's
// directory, removed again when the PageSource ends.
#ifndef TOOLS_CLI_PAGE_SOURCE_H
#define TOOLS_CLI_PAGE_SOURCE_H

#include <optional>
#include <string>
#include <vector>

#include "tools/cli/pages/page_chain.h"
#include "tools/cli/pages/page_selection.h"

namespace cli {

class PageSource {
public:
    // None, with *error set, when the view cannot be made.
    [[nodiscard]] static std::optional<PageSource> Open(const std::string& source, const PageChain& chain,
                                                        uint32_t page, std::string* error);
    PageSource(PageSource&& other) noexcept;
    PageSource& operator=(PageSource&&) = delete;
    PageSource(const PageSource&) = delete;
    ~PageSource();

    // The name to hand the filter as its source.
    [[nodiscard]] const std::string& FilterName() const { return filterName_; }

private:
    PageSource(std::string filterName, bool isView) : filterName_(std::move(filterName)), isView_(isView) {}
    std::string filterName_;
    bool isView_;
};

// What to import of one source and what to say about it.
struct PagePlan {
    std::string source;                     // the source's name in messages
    PageChain chain;                        // pages empty when the chain could not be read
    std::vector<uint32_t> pages;            // 1-based, in the order to import
    std::vector<std::string> missingPages;  // one failure line each: asked for, not there
    std::optional<std::string> note;        // said once the pages are imported

    // "x.tif" for page 1 alone, "x.tif page 3" when pages are chosen.
    [[nodiscard]] std::string Label(uint32_t page, bool pagesChosen) const;
};

// The plan for the file at path, which messages call name.  Without a
// selection only page 1 is imported, as a file whose chain cannot be read is.
[[nodiscard]] PagePlan PlanPages(const std::string& path, const std::string& name,
                                 const std::optional<PageSelection>& selection);

}  // namespace cli

#endif
