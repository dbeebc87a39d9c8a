// The rows of a page, decoded by libtiff and brought to the converted
// page's kind, top to bottom as stored: one byte per pixel (bilevel 0 or 1,
// palette index, grey level) or three (red, green, blue).
#ifndef TOOLS_CONVERT_PAGE_ROWS_H
#define TOOLS_CONVERT_PAGE_ROWS_H

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tools/convert/page_layout.h"

namespace tiffconvert {

// What Next says when libtiff fails on the page's data (as opposed to a
// failure to write the converted page).
inline constexpr const char* DecodeFailure = "libtiff cannot decode the page";

// What libtiff has said about the page since its pixels began to be read:
// the first error and warning, and how many of each.  A page on which
// libtiff only warns (a damaged fax line, say) is decoded as libtiff's
// decoder fills its rows, even where the read call itself fails, as
// libtiff's own RGBA reading takes it; an error fails the page.
struct LibtiffMessages {
    std::string firstError;
    std::string firstWarning;
    unsigned errors = 0;
    unsigned warnings = 0;
    // Whether a read that returned `read` leaves a row to take.
    [[nodiscard]] bool Usable(bool read) const { return errors == 0 && (read || warnings > 0); }
};

class PageRows {
public:
    virtual ~PageRows() = default;
    // Decodes the next row into row (width x plan.BytesPerPixel() bytes);
    // false with *why when libtiff cannot.
    [[nodiscard]] virtual bool Next(uint8_t* row, std::string* why) = 0;
};

// Reads a strip page a row at a time and a tiled page a row of tiles at a
// time, so that memory follows the width of the page, not its size.  Null
// with *why when libtiff cannot start.  messages is what libtiff says while
// the rows are read, and outlives the rows.
[[nodiscard]] std::unique_ptr<PageRows> OpenPageRows(TIFF* tif, const PageFacts& facts, const PagePlan& plan,
                                                     const LibtiffMessages& messages, std::string* why);

}  // namespace tiffconvert

#endif
