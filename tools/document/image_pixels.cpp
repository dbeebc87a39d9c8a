/*
 * Turns the bands of a checked image into rows and colours. RebuildImage joins the bands of a
 * document in memory into one Raster, from which PixelRgb picks single pixels. For a document on
 * disk, FindImage returns the image's description and RowReader then fetches its rows in order,
 * checking each band's CRC-32 again. Both ways refuse an image that has a problem, and the later
 * steps rely on that.
 */
#include "tools/document/image_pixels.h"

#include <string>

#include "tools/document/crc32.h"
#include "tools/document/little_endian_reader.h"

namespace document {
namespace {

// The index is 0-based but the message counts from 1: index 2 in a document of one image gives
// "the document holds 1 image; there is no image 3".
std::string NoSuchImage(uint64_t images, size_t index) {
    return "the document holds " + std::to_string(images) + (images == 1 ? " image" : " images") +
           "; there is no image " + std::to_string(index + 1);
}

// Keeps image `wanted` and stops there.
class ImageFinder final : public DocumentVisitor {
public:
    explicit ImageFinder(size_t wanted) : wanted_(wanted) {}
    bool OnImage(size_t index, const Image& image) override {
        if (index != wanted_) return true;
        // Keeps a copy, and returning false ends the reading, so damage further on is never met.
        found_ = image;
        return false;
    }
    std::optional<Image> found_;

private:
    size_t wanted_;
};

}  // namespace

RasterOutcome RebuildImage(const Document& doc, size_t index) {
    if (index >= doc.images.size()) {
        // Damage of the stream may be why the image is absent, so it is reported in place of a
        // bare count.
        if (doc.damage) return {std::nullopt, doc.damage};
        return {std::nullopt, Problem{0, NoSuchImage(doc.images.size(), index)}};
    }
    const Image& image = doc.images[index];
    if (image.problem) return {std::nullopt, image.problem};
    Raster r;
    r.width = image.header.width;
    r.height = image.header.height;
    r.format = image.format;
    // The reader has checked each band's bytes per row against this and the
    // rows of all bands against the height, so the bands fill r.pixels exactly.
    r.bytesPerRow = static_cast<uint32_t>(BytesPerRow(image.format, image.header.width));
    r.pixels.reserve(size_t{r.bytesPerRow} * r.height);
    for (const Band& band : image.bands) {
        // A band's offset and length cover the whole record, so its prefix is skipped here and
        // subtracted below.
        const auto* first = doc.bytes.data() + band.offset + PixelRecordPrefixSize;
        r.pixels.insert(r.pixels.end(), first, first + (band.length - PixelRecordPrefixSize));
    }
    r.palette = image.colorTable;
    return {std::move(r), std::nullopt};
}

FoundImage FindImage(ByteSource& source, size_t index) {
    ImageFinder finder(index);
    const ReadSummary summary = ReadDocument(source, finder);
    if (!finder.found_) {
        if (summary.damage) return {std::nullopt, summary.damage};
        return {std::nullopt, Problem{0, NoSuchImage(summary.images, index)}};
    }
    if (finder.found_->problem) return {std::nullopt, finder.found_->problem};
    return {std::move(finder.found_), std::nullopt};
}

// Source and image are held by reference and must outlive the reader.
RowReader::RowReader(ByteSource& source, const Image& image)
    : source_(source),
      image_(image),
      bytesPerRow_(static_cast<uint32_t>(document::BytesPerRow(image.format, image.header.width))) {}

// row must hold at least BytesPerRow() bytes. A failed read leaves the position unchanged. A
// changed band shows only at its last row, after its earlier rows have been handed out.
std::optional<Problem> RowReader::Next(std::span<uint8_t> row) {
    if (band_ >= image_.bands.size()) return Problem{0, "the image has no more rows"};
    const Band& band = image_.bands[band_];
    const uint64_t at = uint64_t{band.offset} + PixelRecordPrefixSize + uint64_t{rowInBand_} * band.bytesPerRow;
    if (auto error = source_.ReadAt(at, row.first(bytesPerRow_)))
        return Problem{at, "cannot read the document at offset " + std::to_string(at) + ": " + *error};
    crc_ = Crc32Update(crc_, row.first(bytesPerRow_));
    if (++rowInBand_ < band.rows) return std::nullopt;
    const bool same = crc_ == band.crc;  // as computed when the image was checked
    const uint32_t offset = band.offset;
    // Moving on first also makes band_ the 1-based number used in the message.
    ++band_;
    rowInBand_ = 0;
    crc_ = 0;
    if (!same)
        return Problem{offset, "band " + std::to_string(band_) + " (PixelRecord at offset " + std::to_string(offset) +
                                   ") changed since it was checked: its CRC-32 differs now"};
    return std::nullopt;
}

void WidenRgb555Row(std::span<const uint8_t> row, std::span<uint8_t> rgb) {
    // Stops at the shorter of the two buffers; a row of 5 bytes yields 2 pixels. The value 0x7C00
    // has red 31 and the rest 0, and becomes 255, 0, 0.
    for (size_t x = 0; 2 * x + 1 < row.size() && 3 * x + 2 < rgb.size(); ++x) {
        const unsigned v = Get16(row, 2 * x);
        rgb[3 * x] = Widen5((v >> 10) & 31);
        rgb[3 * x + 1] = Widen5((v >> 5) & 31);
        rgb[3 * x + 2] = Widen5(v & 31);
    }
}

// x and y are not checked and must lie inside the raster. Palette indexes are not checked either:
// the reader reports one past the colour table as a problem, and RebuildImage refuses such an
// image.
std::array<uint8_t, 3> PixelRgb(const Raster& r, uint16_t x, uint16_t y) {
    const uint8_t* row = r.pixels.data() + size_t{y} * r.bytesPerRow;
    switch (r.format) {
    case PixelFormat::Bilevel: {
        // The leftmost pixel is the top bit: x = 10 is in byte 1, shifted down by 5.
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
