// The converter's pixel formats: which source layouts it converts, into what,
// and the row conversions themselves, as pure functions on bytes so that
// they can be checked without files or memory blocks.
//
// Source rows are uncompressed TIFF rows (TIFF 6.0, section 7: each row
// begins on a byte boundary, pixels packed most significant bit first),
// top to bottom; with several planes (PlanarConfiguration 2) the planes
// follow one another, each height rows.
//
// | source                                   | written                              | colour table            |
// |------------------------------------------|--------------------------------------|-------------------------|
// | 1 plane, 1 sample, 1 bit                 | 1 bit/pixel, rows as in the source   | 2 entries, see below    |
// | 1 plane, 2/4/8 bits, no table handed in  | 8-bit index = first sample's value   | grey ramp, 2^sampleBits |
// | 1 plane, 1 sample, 4 bits + 16-entry or  | 8-bit index                          | the table handed in     |
// |   8 bits + 256-entry table handed in     |                                      |                         |
// | 1 plane, 3 samples, 24 bits (RGB chunky) | u16 LE 0rrrrrgggggbbbbb, high 5 bits | none                    |
// | 3 planes, 3 samples, 1 bit (RGB planar)  | as above, each channel 0 or 31       | none                    |
//
// The two-entry bilevel table says what 0 and 1 are: black, white; white,
// black for photometric 0 (WhiteIsZero, TIFF 6.0 section 3).  A grey ramp
// runs dark to light, light to dark for photometric 0 and 5 (separated: the
// value is ink).  A pixel of several samples in one plane (grey plus alpha,
// say) is indexed by its first sample, whose bits are bitsPerPixel / samples.
#ifndef VELMORA_CONVERT_PIXEL_FORMATS_H
#define VELMORA_CONVERT_PIXEL_FORMATS_H

#include <cstdint>
#include <span>

#include "host/host_services.h"

namespace velmora::convert {

// The source as the caller describes it.
struct SourceImage {
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t planes = 0;
    uint16_t bitsPerPixel = 0;
    uint16_t samplesPerPixel = 0;
    uint16_t photometric = 0;
    uint16_t colorCount = 0;     // entries of the table handed in, 0 for none
    bool tableHandedIn = false;  // the colour table handle is not 0
};

enum class PixelFormat : uint8_t {
    Bilevel,           // 1 bit per pixel, the source row copied
    Index8Copy,        // 8-bit samples copied as indexes
    Index8FromPacked,  // first sample of each packed pixel widened to a byte
    Rgb555Chunky,      // 8-bit R, G, B to 0rrrrrgggggbbbbb
    Rgb555Planar,      // three 1-bit planes to 0rrrrrgggggbbbbb
};

enum class ColorTableKind : uint8_t {
    Bilevel,   // created: 2 entries
    GreyRamp,  // created: 2^sampleBits entries
    HandedIn,  // the caller's table stays as it is
    None,      // no table
};

struct PixelLayout {
    PixelFormat format = PixelFormat::Bilevel;
    ColorTableKind table = ColorTableKind::None;
    bool zeroIsLight = false;   // the created table runs light to dark
    uint16_t bitsPerPixel = 0;  // of the source, within one plane
    uint16_t sampleBits = 0;    // of the sample that becomes the index
    uint16_t planes = 1;
    uint32_t sourceRowBytes = 0;  // one row of one plane
    uint32_t outputRowBytes = 0;
    uint16_t colorCount = 0;  // entries of the table left to the caller
};

// VelmoraCannotConvert for any layout outside the table above (and for a
// colour count without a table, or a table without a count), else 0.
[[nodiscard]] Status ChooseLayout(const SourceImage& image, PixelLayout* layout);

// Bytes of source data the whole image occupies, from its data offset.
[[nodiscard]] uint64_t SourceBytesNeeded(const PixelLayout& layout, uint16_t height);
// Bytes of source data for `rows` rows of every plane, planes back to back.
[[nodiscard]] uint32_t SourceBandBytes(const PixelLayout& layout, uint32_t rows);
// Whether output rows are the source rows unchanged, so that they need only
// copying (with their CRC, in one pass) rather than converting.
[[nodiscard]] bool RowsCopyUnchanged(const PixelLayout& layout);

// Converts `rows` rows: source holds SourceBandBytes(rows) bytes (plane p's
// rows at p * rows * sourceRowBytes), output receives rows * outputRowBytes.
// False, writing nothing, when either span is too short.
[[nodiscard]] bool ConvertRows(const PixelLayout& layout, std::span<const uint8_t> source, uint32_t rows,
                               std::span<uint8_t> output);

// Bytes of the colour table the converter creates (3 per entry: r, g, b);
// 0 when it creates none.
[[nodiscard]] uint32_t CreatedTableBytes(const PixelLayout& layout);
// Fills the created table; table holds CreatedTableBytes bytes.
void FillColorTable(const PixelLayout& layout, std::span<uint8_t> table);

}  // namespace velmora::convert

#endif
