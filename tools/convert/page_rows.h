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

// The most a strip may decode to for the page to be read a strip at a
// time: a bilevel A3 page at 300 dpi as one strip (2.2 MB), or a colour
// page in strips of the usual 8 to 64 KiB; a larger strip (a colour or
// grey page as one strip) is read a row at a time, as libtiff then decodes
// it, so that memory does not follow the page's size.
inline constexpr uint64_t StripReadBytes = uint64_t{4} << 20;

class PageRows {
public:
    virtual ~PageRows() = default;
    // Decodes the next row into row (width x plan.BytesPerPixel() bytes);
    // false with *why when libtiff cannot.
    [[nodiscard]] virtual bool Next(uint8_t* row, std::string* why) = 0;
    // Whether NextPacked may be called instead of Next: the rows as libtiff
    // decodes them are already the converted page's rows (1-bit bilevel of
    // the same photometric sense, 4-bit palette), so they need no
    // unpacking to a byte per pixel and packing back.
    [[nodiscard]] virtual bool KeepsPackedRows() const { return false; }
    // The next row as the converted page stores it (plan.RowBytes bytes,
    // most significant bit first; the bits past the width are libtiff's),
    // valid until the next call; null with *why when libtiff cannot.
    [[nodiscard]] virtual const uint8_t* NextPacked(std::string* why) {
        *why = DecodeFailure;
        return nullptr;
    }
};

// Reads a strip page a strip at a time where a strip decodes to at most
// StripReadBytes (libtiff's codecs decode whole strips faster: Deflate
// through libdeflate instead of zlib's row-sized calls), a row at a time
// otherwise, and a tiled page a row of tiles at a time, so that memory
// follows the width of the page, not its size.  Null
// with *why when libtiff cannot start.  messages is what libtiff says while
// the rows are read, and outlives the rows.
[[nodiscard]] std::unique_ptr<PageRows> OpenPageRows(TIFF* tif, const PageFacts& facts, const PagePlan& plan,
                                                     const LibtiffMessages& messages, std::string* why);

}  // namespace tiffconvert

#endif
