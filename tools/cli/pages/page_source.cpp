#include "tools/cli/pages/page_source.h"

#include "tools/cli/pages/tiff_file.h"
#include "velmora/velmora.h"

namespace cli {
namespace {

// Room for a view's name; velmora says when it does not fit.
constexpr uint32_t ViewNameCapacity = 64;

std::string PagesWord(size_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

}  // namespace

std::optional<PageSource> PageSource::Open(const std::string& source, const PageChain& chain, uint32_t page,
                                           std::string* error) {
    // The filter reads classic TIFF only, so a BigTIFF page goes to it as
    // the file itself, which it refuses, and is then converted.
    if (page == 1 || chain.bigTiff) {
        if (source.rfind(VELMORA_SOURCE_VIEW_PREFIX, 0) == 0) return PageSource("./" + source, false);
        return PageSource(source, false);
    }
    char name[ViewNameCapacity];
    const auto directory = static_cast<uint32_t>(chain.pages.at(page - 1).directoryOffset);
    if (const Status status = VelmoraAddSourceView(source.c_str(), directory, name, sizeof name); status != 0) {
        *error = "cannot read page " + std::to_string(page) + ": " + VelmoraStatusText(status);
        return std::nullopt;
    }
    return PageSource(name, true);
}

PageSource::PageSource(PageSource&& other) noexcept
    : filterName_(std::move(other.filterName_)), isView_(other.isView_) {
    other.isView_ = false;
}

PageSource::~PageSource() {
    if (isView_) (void)VelmoraRemoveSourceView(filterName_.c_str());
}

std::string PagePlan::Label(uint32_t page, bool pagesChosen) const {
    return pagesChosen ? source + " page " + std::to_string(page) : source;
}

PagePlan PlanPages(const std::string& path, const std::string& source, const std::optional<PageSelection>& selection) {
    PagePlan plan;
    plan.source = source;
    std::string error;
    // Most sources are classic TIFF whose first directory is its last, and go
    // to the filter as they are; HasOneClassicDirectory says so in three small
    // reads, so that the walk by libtiff, whose loading costs more than many an
    // import, is left for the files that have more to walk.
    if (!selection && HasOneClassicDirectory(path)) {
        plan.pages = {1};
        return plan;
    }
    if (auto chain = ReadPageChain(path, &error)) {
        plan.chain = std::move(*chain);
        error.clear();
    }
    const auto count = static_cast<uint32_t>(plan.chain.pages.size());
    const std::string breaks =
        plan.chain.brokenAt ? "its directory chain breaks after " + PagesWord(count) + ": " + *plan.chain.brokenAt
                            : std::string();
    if (!selection) {
        // Page 1 goes to the filter as the file itself, which the filter
        // judges on its own even when the chain cannot be walked.
        plan.pages = {1};
        if (count > 1)
            plan.note = source + ": imported page 1 of " + std::to_string(count) + " (--pages all imports the rest)" +
                        (breaks.empty() ? "" : "; " + breaks);
        else if (count == 1 && !breaks.empty())
            plan.note = source + ": " + breaks;
        return plan;
    }
    // Without a readable chain page 1 still goes to the filter as the file
    // itself, which tells why it cannot be read; no other page can be found.
    const std::string why = plan.chain.bigTiff && count == 0 ? "the directories of a BigTIFF file are not walked"
                            : !breaks.empty()                ? breaks
                            : count == 0 && !error.empty()   ? error
                            : count == 0                     ? "its directories cannot be read"
                                                             : "the file has " + PagesWord(count);
    std::vector<uint32_t> missing;
    plan.pages = SelectedPages(*selection, count == 0 ? 1 : count, &missing);
    for (const uint32_t page : missing)
        plan.missingPages.push_back(source + " page " + std::to_string(page) + ": there is no such page (" + why + ")");
    if (!breaks.empty() && selection->all) plan.note = source + ": " + breaks + "; no page after it can be read";
    return plan;
}

}  // namespace cli
