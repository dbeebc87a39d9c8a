// Why a page goes through libtiff: the first of the filter's acceptance
// rules that the page breaks, in a few words for the user and the report
// ("LZW", "tiles", "BigTIFF", "orientation 6").
#ifndef TOOLS_CONVERT_CONVERSION_REASON_H
#define TOOLS_CONVERT_CONVERSION_REASON_H

#include <string>

#include "tools/convert/page_layout.h"

namespace tiffconvert {

// For a page that FilterTakesAsIs() refuses.
[[nodiscard]] std::string ConversionReason(const PageFacts& facts);

}  // namespace tiffconvert

#endif
