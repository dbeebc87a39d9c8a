#include "tools/document/image_pixels.h"

#include <cstdio>
#include <string>

#include "tools/document/little_endian_reader.h"

namespace document {
namespace {

std::string BandName(size_t i, const Band& band) {
    return "band " + std::to_string(i + 1) + " (PixelRecord at offset " + std::to_string(band.offset) + ")";
}

std::optional<Problem> CheckBandCrc(size_t i, const Band& band) {
    if (!band.hasDirectoryEntry || band.CrcOk()) return std::nullopt;
    char text[80];
    std::snprintf(text, sizeof text, "directory says CRC-32 0x%08X, the pixel bytes give 0x%08X",
                  static_cast<unsigned>(band.directoryCrc), static_cast<unsigned>(band.crc));
    return Problem{BandName(i, band) + " is damaged: " + text};
}

// Indices past the colour table would name colours the image does not have.
std::optional<Problem> CheckIndices(const Raster& r) {
    if (r.format != PixelFormat::Indexed) return std::nullopt;
    const size_t colours = r.palette.size() / 3;
    for (size_t i = 0; i < r.pixels.size(); ++i) {
        if (r.pixels[i] >= colours)
            return Problem{"pixel " + std::to_string(i % r.bytesPerRow) + " of row " + std::to_string(i / r.bytesPerRow) +
                           " has index " + std::to_string(r.pixels[i]) + " but the colour table holds " +
                           std::to_string(colours) + " colours"};
    }
    return std::nullopt;
}

}  // namespace

RasterOutcome RebuildImage(const Document& doc, size_t index) {
    if (doc.damage) return {std::nullopt, doc.damage};
    if (index >= doc.images.size())
        return {std::nullopt, Problem{"the document holds " + std::to_string(doc.images.size()) +
                                      (doc.images.size() == 1 ? " image" : " images") + "; there is no image " +
                                      std::to_string(index + 1)}};
    const Image& image = doc.images[index];
    if (image.problem) return {std::nullopt, image.problem};
    for (size_t i = 0; i < image.bands.size(); ++i)
        if (auto problem = CheckBandCrc(i, image.bands[i])) return {std::nullopt, problem};

    Raster r;
    r.width = image.header.width;
    r.height = image.header.height;
    r.format = image.format;
    // The reader has checked each band's bytes per row against this and the
    // rows of all bands against the height, so the bands fill r.pixels exactly.
    r.bytesPerRow = static_cast<uint32_t>(BytesPerRow(image.format, image.header.width));
    r.pixels.reserve(size_t{r.bytesPerRow} * r.height);
    for (const Band& band : image.bands) {
        const auto* first = doc.bytes.data() + band.offset + PixelRecordPrefixSize;
        r.pixels.insert(r.pixels.end(), first, first + (band.length - PixelRecordPrefixSize));
    }
    r.palette = image.colorTable;
    if (auto problem = CheckIndices(r)) return {std::nullopt, problem};
    return {std::move(r), std::nullopt};
}

std::array<uint8_t, 3> PixelRgb(const Raster& r, uint16_t x, uint16_t y) {
    const uint8_t* row = r.pixels.data() + size_t{y} * r.bytesPerRow;
    switch (r.format) {
    case PixelFormat::Bilevel: {
        const unsigned i = (row[x / 8] >> (7 - x % 8)) & 1;
        return {r.palette[3 * i], r.palette[3 * i + 1], r.palette[3 * i + 2]};
    }
    case PixelFormat::Indexed: {
        const unsigned i = row[x];
        return {r.palette[3 * i], r.palette[3 * i + 1], r.palette[3 * i + 2]};
    }
    case PixelFormat::Rgb555: {
        const unsigned v = Get16(std::span<const uint8_t>(row, r.bytesPerRow), size_t{x} * 2);
        return {Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31)};
    }
    case PixelFormat::Unknown: break;
    }
    return {0, 0, 0};
}

}  // namespace document
