// Which source layouts the converter takes, and their sizes.
#include "velmora/convert/pixel_formats.h"

#include "velmora/velmora.h"

namespace velmora::convert {
namespace {

// Photometric interpretations (TIFF 6.0, section 3 and 16) that put the
// light end of the ramp at zero.
constexpr uint16_t kWhiteIsZero = 0;
constexpr uint16_t kSeparated = 5;

// Bytes of a row of `width` pixels of `bits` bits, padded to a whole byte.
constexpr uint32_t PackedRowBytes(uint16_t width, uint32_t bits) {
    return static_cast<uint32_t>((uint64_t{width} * bits + 7) / 8);
}

Status ChooseTableHandedIn(const SourceImage& image, PixelLayout& layout) {
    // A palette index of 4 or 8 bits (TIFF 6.0, section 5) with a table of
    // exactly that many entries; any other pairing would index outside it
    // or leave part of it unreachable.
    const bool fits16 = image.bitsPerPixel == 4 && image.colorCount == 16;
    const bool fits256 = image.bitsPerPixel == 8 && image.colorCount == 256;
    if (image.planes != 1 || image.samplesPerPixel != 1 || !(fits16 || fits256)) { return VelmoraCannotConvert; }
    layout.format = fits256 ? PixelFormat::Index8Copy : PixelFormat::Index8FromPacked;
    layout.table = ColorTableKind::HandedIn;
    layout.bitsPerPixel = image.bitsPerPixel;
    layout.sampleBits = image.bitsPerPixel;
    layout.sourceRowBytes = PackedRowBytes(image.width, image.bitsPerPixel);
    layout.outputRowBytes = image.width;
    layout.colorCount = image.colorCount;
    return 0;
}

bool IsGreyDepth(uint16_t bitsPerPixel) { return bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8; }

Status ChooseGrey(const SourceImage& image, PixelLayout& layout) {
    // The first sample is the index: it must fill a whole share of the
    // pixel (bitsPerPixel / samples, exactly) of 1 to 8 bits.
    const uint16_t samples = image.samplesPerPixel;
    if (samples == 0 || image.bitsPerPixel % samples != 0) { return VelmoraCannotConvert; }
    const uint16_t sampleBits = static_cast<uint16_t>(image.bitsPerPixel / samples);
    if (sampleBits < 1 || sampleBits > 8) { return VelmoraCannotConvert; }
    const bool copy = image.bitsPerPixel == 8 && sampleBits == 8;
    layout.format = copy ? PixelFormat::Index8Copy : PixelFormat::Index8FromPacked;
    layout.table = ColorTableKind::GreyRamp;
    layout.zeroIsLight = image.photometric == kWhiteIsZero || image.photometric == kSeparated;
    layout.bitsPerPixel = image.bitsPerPixel;
    layout.sampleBits = sampleBits;
    layout.sourceRowBytes = PackedRowBytes(image.width, image.bitsPerPixel);
    layout.outputRowBytes = image.width;
    layout.colorCount = static_cast<uint16_t>(1u << sampleBits);
    return 0;
}

void ChooseBilevel(const SourceImage& image, PixelLayout& layout) {
    layout.format = PixelFormat::Bilevel;
    layout.table = ColorTableKind::Bilevel;
    layout.zeroIsLight = image.photometric == kWhiteIsZero;
    layout.bitsPerPixel = 1;
    layout.sampleBits = 1;
    layout.sourceRowBytes = PackedRowBytes(image.width, 1);
    layout.outputRowBytes = layout.sourceRowBytes;
    layout.colorCount = 2;
}

void ChooseRgb(const SourceImage& image, PixelFormat format, PixelLayout& layout) {
    layout.format = format;
    layout.table = ColorTableKind::None;
    layout.bitsPerPixel = image.bitsPerPixel;
    layout.sampleBits = format == PixelFormat::Rgb555Chunky ? 8 : 1;
    layout.planes = image.planes;
    layout.sourceRowBytes = PackedRowBytes(image.width, image.bitsPerPixel);
    layout.outputRowBytes = uint32_t{image.width} * 2;
    layout.colorCount = 0;
}

}  // namespace

Status ChooseLayout(const SourceImage& image, PixelLayout* layout) {
    PixelLayout chosen;
    // A count without a table cannot be honoured; a table without a count
    // would be overwritten by the one the converter creates and lost.
    if (image.colorCount != 0 && !image.tableHandedIn) { return VelmoraCannotConvert; }
    if (image.tableHandedIn) {
        if (image.colorCount == 0) { return VelmoraCannotConvert; }
        const Status status = ChooseTableHandedIn(image, chosen);
        if (status == 0) { *layout = chosen; }
        return status;
    }
    const uint16_t planes = image.planes;
    const uint16_t samples = image.samplesPerPixel;
    const uint16_t bits = image.bitsPerPixel;
    if (planes == 1 && samples == 1 && bits == 1) {
        ChooseBilevel(image, chosen);
    } else if (planes == 1 && IsGreyDepth(bits)) {
        const Status status = ChooseGrey(image, chosen);
        if (status != 0) { return status; }
    } else if (planes == 1 && samples == 3 && bits == 24) {
        ChooseRgb(image, PixelFormat::Rgb555Chunky, chosen);
    } else if (planes == 3 && samples == 3 && bits == 1) {
        ChooseRgb(image, PixelFormat::Rgb555Planar, chosen);
    } else {
        // Among them bitsPerPixel 0: a pixel of no bits has nothing to show.
        return VelmoraCannotConvert;
    }
    *layout = chosen;
    return 0;
}

uint64_t SourceBytesNeeded(const PixelLayout& layout, uint16_t height) {
    return uint64_t{layout.planes} * height * layout.sourceRowBytes;
}

uint32_t SourceBandBytes(const PixelLayout& layout, uint32_t rows) {
    // Bands hold about 32 KiB of output, or one row: far below 4 GiB.
    return layout.planes * rows * layout.sourceRowBytes;
}

bool RowsCopyUnchanged(const PixelLayout& layout) {
    return layout.format == PixelFormat::Bilevel || layout.format == PixelFormat::Index8Copy;
}

uint32_t CreatedTableBytes(const PixelLayout& layout) {
    const bool created = layout.table == ColorTableKind::Bilevel || layout.table == ColorTableKind::GreyRamp;
    return created ? uint32_t{layout.colorCount} * 3 : 0;
}

void FillColorTable(const PixelLayout& layout, std::span<uint8_t> table) {
    const uint32_t entries = CreatedTableBytes(layout) / 3;
    if (entries < 2 || table.size() < entries * 3) { return; }
    // Entry k of 2^bits: k * 255 / (2^bits - 1), so 0 is black and the top
    // value white; the bilevel table is the one-bit ramp.
    for (uint32_t k = 0; k < entries; ++k) {
        const uint32_t level = k * 255 / (entries - 1);
        const auto value = static_cast<uint8_t>(layout.zeroIsLight ? 255 - level : level);
        table[k * 3 + 0] = value;
        table[k * 3 + 1] = value;
        table[k * 3 + 2] = value;
    }
}

}  // namespace velmora::convert
