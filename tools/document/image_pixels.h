// The pixels of a checked image: rebuilt into one block (a document in
// memory, for tests), or read a row at a time from the file (render), so
// that an image of any size needs one row of memory.
#ifndef TOOLS_DOCUMENT_IMAGE_PIXELS_H
#define TOOLS_DOCUMENT_IMAGE_PIXELS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tools/document/byte_source.h"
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

// Rebuilds image `index` (0-based) of a document in memory.  Refuses an
// image with a problem (damaged bands included) and one the document does
// not have.
[[nodiscard]] RasterOutcome RebuildImage(const Document& doc, size_t index);

struct FoundImage {
    std::optional<Image> image;      // complete and checked
    std::optional<Problem> problem;  // set exactly when image is not
};

// Reads the document up to the end of image `index` (0-based), checking
// every record of it.  Damage after that image does not matter to it.
[[nodiscard]] FoundImage FindImage(ByteSource& source, size_t index);

// The rows of an image that FindImage returned, read from the source one at
// a time, top to bottom.  Each band's CRC-32 is checked again as its last
// row is read, so a file changed since it was checked is not rendered.
class RowReader {
public:
    RowReader(ByteSource& source, const Image& image);
    [[nodiscard]] uint32_t BytesPerRow() const { return bytesPerRow_; }
    // Fills row (BytesPerRow() bytes) with the next row; a problem if the
    // file cannot be read or no longer matches.
    [[nodiscard]] std::optional<Problem> Next(std::span<uint8_t> row);

private:
    ByteSource& source_;
    const Image& image_;
    uint32_t bytesPerRow_;
    size_t band_ = 0;
    uint16_t rowInBand_ = 0;
    uint32_t crc_ = 0;
};

// A 5-bit channel widened to 8 bits so that 0 stays 0 and 31 becomes 255.
[[nodiscard]] constexpr uint8_t Widen5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

// One RGB 5-5-5 row as 8-bit RGB: rgb holds 3 bytes per pixel of row.
void WidenRgb555Row(std::span<const uint8_t> row, std::span<uint8_t> rgb);

// The colour of pixel (x, y), 8 bits per channel.
[[nodiscard]] std::array<uint8_t, 3> PixelRgb(const Raster& raster, uint16_t x, uint16_t y);

}  // namespace document

#endif
