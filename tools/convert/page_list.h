// The pages of a TIFF file as libtiff walks its chain of directories, and,
// where the chain ends early, where and why.
#ifndef TOOLS_CONVERT_PAGE_LIST_H
#define TOOLS_CONVERT_PAGE_LIST_H

#include <optional>
#include <string>
#include <vector>

#include "tools/convert/tiff_convert.h"

namespace tiffconvert {

struct PageList {
    bool bigEndian = false;
    bool bigTiff = false;
    std::vector<TiffPageEntry> pages;
    std::string brokenAt;  // empty when the chain ends where it should
};

// None, with *error set, when the file cannot be read or has no TIFF header.
[[nodiscard]] std::optional<PageList> ListPages(const std::string& path, std::string* error);

}  // namespace tiffconvert

#endif
