#include "tools/cli/pages/page_source.h"

#include <array>
#include <cstdint>
#include <fstream>

#include "velmora/velmora.h"

namespace cli {
namespace {

// Room for a view's name; velmora says when it does not fit.
constexpr uint32_t ViewNameCapacity = 64;

std::string PagesWord(size_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

// Whether the file is classic TIFF whose first directory is its last: the
// header and that directory's offset of the next one (TIFF 6.0, section 2)
// say so in three small reads.  Most sources are such files and go to the
// filter as they are, so the walk by libtiff, whose loading costs more than
// many an import, is left for the files that have more to walk.
bool HasOneClassicDirectory(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<uint8_t, 8> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return false;
    const bool little = header[0] == 'I' && header[1] == 'I';
    if (!little && !(header[0] == 'M' && header[1] == 'M')) return false;
    const auto u16 = [little](const uint8_t* b) {
        return static_cast<uint16_t>(little ? b[1] << 8 | b[0] : b[0] << 8 | b[1]);
    };
    const auto u32 = [little](const uint8_t* b) {
        return little ? uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]
                      : uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    };
    constexpr uint16_t ClassicVersion = 42;
    if (u16(header.data() + 2) != ClassicVersion) return false;
    const uint32_t directory = u32(header.data() + 4);
    std::array<uint8_t, 4> field{};
    if (directory < header.size() || !in.seekg(directory) || !in.read(reinterpret_cast<char*>(field.data()), 2))
        return false;
    // Each entry is 12 bytes; the next directory's offset follows the last.
    const uint64_t next = uint64_t{directory} + 2 + uint64_t{u16(field.data())} * 12;
    if (!in.seekg(static_cast<std::streamoff>(next)) || !in.read(reinterpret_cast<char*>(field.data()), 4))
        return false;
    return u32(field.data()) == 0;
}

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
