// What a page is, as libtiff reads its directory, and what the converted
// page becomes.
#ifndef TOOLS_CONVERT_PAGE_LAYOUT_H
#define TOOLS_CONVERT_PAGE_LAYOUT_H

#include <tiffio.h>

#include <cstdint>
#include <string>

namespace tiffconvert {

struct PageFacts {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t extraSamples = 0;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    bool tiled = false;
    bool bigTiff = false;
    bool stripsContiguous = true;  // each strip begins where the one before ends
};

[[nodiscard]] PageFacts ReadPageFacts(TIFF* tif);

// The converted page's kind: what is kept of the source.
enum class OutputKind {
    Bilevel,  // 1 bit, the source's MinIsWhite or MinIsBlack
    Palette,  // 4 or 8 bits with the source's colour map
    Grey,     // 8 bits
    Rgb,      // 8 bits per channel, chunky
};

// How the page's pixels are decoded.
enum class DecodePath {
    Raw,     // libtiff's decoded samples, taken as they are
    Scaled,  // signed or floating-point samples mapped onto 0 to 255
    Rgba,    // libtiff's RGBA conversion (colour models, alpha, other depths)
};

struct PagePlan {
    OutputKind kind = OutputKind::Rgb;
    DecodePath path = DecodePath::Rgba;
    uint16_t outputBits = 8;     // bits per sample written
    uint16_t outputSamples = 3;  // samples per pixel written
    uint16_t outputPhotometric = PHOTOMETRIC_RGB;
    [[nodiscard]] unsigned BytesPerPixel() const { return kind == OutputKind::Rgb ? 3 : 1; }
    // Bytes of one row of the written page.
    [[nodiscard]] uint64_t RowBytes(uint32_t width) const {
        return (uint64_t{width} * outputBits * outputSamples + 7) / 8;
    }
};

// Chooses the kind and decoding of the page; false with *why when libtiff
// offers no way to decode it.
[[nodiscard]] bool PlanPage(TIFF* tif, const PageFacts& facts, PagePlan* plan, std::string* why);

// Whether the filter imports the page as it is, by its acceptance rules:
// classic TIFF, compression 1 or 2, strips in one block, top-left, unsigned
// samples in a layout it takes, and no bit order it would misread.
[[nodiscard]] bool FilterTakesAsIs(const PageFacts& facts);

// The filter's largest image: 16-bit sizes and rows of at most 65535 bytes.
constexpr uint32_t MaxSide = 65535;
constexpr uint64_t MaxRowBytes = 65535;

// What converting one page may cost, checked from its directory before any
// pixel is decoded, so that a few hundred bytes of file cannot ask for
// gigabytes or minutes (tiffimport(1) states them).
struct PageLimits {
    // Pixels x samples per pixel: 2^32 takes every page that becomes one
    // the filter can hold, from one or three samples a pixel.
    uint64_t samples = uint64_t{1} << 32;
    // Bytes of a strip or tile that libtiff decodes whole (tiles, and the
    // strips of its RGBA reading); also the most libtiff may allocate at
    // once, so that it never asks for more than this on a damaged file.
    uint64_t decodedBlock = uint64_t{256} << 20;
};

// Whether the page keeps within limits; false with *why saying which limit
// it passes and how big the page is.  decodedWhole: the page's strips are
// decoded whole (tiles always are).
[[nodiscard]] bool WithinLimits(TIFF* tif, const PageFacts& facts, bool decodedWhole, const PageLimits& limits,
                                std::string* why);

}  // namespace tiffconvert

#endif
