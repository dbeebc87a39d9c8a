// Writes a checked image as PNG through libpng, a row at a time as the row
// reader gives them (so one row of the image is held, whatever its size):
// bilevel as a 2-entry palette
// image of bit depth 1, indexed as an 8-bit palette image whose PLTE is the
// colour table, 16-bit RGB as 8-bit RGB with each 5-bit channel widened by
// v << 3 | v >> 2 (so 0 stays 0 and 31 becomes 255).
#ifndef TOOLS_CLI_PNG_WRITER_H
#define TOOLS_CLI_PNG_WRITER_H

#include <optional>
#include <string>

#include "tools/document/image_pixels.h"

namespace cli {

// On failure returns the reason (without the file name); a partly written
// file is removed.
[[nodiscard]] std::optional<std::string> WritePng(const std::string& path, const document::Image& image,
                                                  document::RowReader& rows);

}  // namespace cli

#endif
