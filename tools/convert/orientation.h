// The page's Orientation (TIFF 6.0, tag 274) applied, so that the converted
// page is stored top-left, as the filter takes it.
#ifndef TOOLS_CONVERT_ORIENTATION_H
#define TOOLS_CONVERT_ORIENTATION_H

#include <cstdint>
#include <string>

#include "tools/convert/page_rows.h"
#include "tools/convert/page_writer.h"

namespace tiffconvert {

// Orientations 5 to 8 store the page's columns as rows.
[[nodiscard]] constexpr bool Transposes(uint16_t orientation) { return orientation >= 5 && orientation <= 8; }

// Reads every row of a width x height page (as stored) from rows and writes
// the page as seen to writer.  Orientations that need rows out of order go
// through an unlinked scratch file in the temporary folder, so that memory
// still follows the width, not the size.
[[nodiscard]] bool WriteOriented(PageRows& rows, PageWriter& writer, uint16_t orientation, uint32_t width,
                                 uint32_t height, unsigned bytesPerPixel, std::string* why);

}  // namespace tiffconvert

#endif
