// An image of a document rebuilt into one block of pixels, rows top to
// bottom, after checking every band against the band directory.
#ifndef TOOLS_DOCUMENT_IMAGE_PIXELS_H
#define TOOLS_DOCUMENT_IMAGE_PIXELS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/document/document_reader.h"

namespace document {

struct Raster {
    uint16_t width = 0;
    uint16_t height = 0;
    PixelFormat format = PixelFormat::Unknown;
    uint32_t bytesPerRow = 0;
    std::vector<uint8_t> pixels;   // height rows of bytesPerRow, in the document's pixel format
    std::vector<uint8_t> palette;  // r, g, b per colour table entry; empty for Rgb555
};

struct RasterOutcome {
    std::optional<Raster> raster;
    std::optional<Problem> problem;  // set exactly when raster is not
};

// Rebuilds image `index` (0-based) of the document.  Refuses a damaged
// document, an image with a problem, a band whose CRC-32 differs from its
// band directory entry, and an index past the colour table.
[[nodiscard]] RasterOutcome RebuildImage(const Document& doc, size_t index);

// A 5-bit channel widened to 8 bits so that 0 stays 0 and 31 becomes 255.
[[nodiscard]] constexpr uint8_t Widen5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

// The colour of pixel (x, y), 8 bits per channel.
[[nodiscard]] std::array<uint8_t, 3> PixelRgb(const Raster& raster, uint16_t x, uint16_t y);

}  // namespace document

#endif
