// The TIFF codes the tools read and name, in one place: the tag numbers
// that the program's own directory reader looks at, and the names of the
// Compression and PhotometricInterpretation values that `info` prints and
// that say why a page is converted.  Values and names are those of TIFF 6.0,
// TIFF Technical Note 2 (JPEG), Adobe's TIFF Technical Notes (Deflate,
// ICCLab), RFC 2301 (ITULab) and SGI's LogLuv encoding for TIFF; the others
// are values registered for TIFF that writers use.  The filter keeps its
// own tables: it depends on nothing outside itself and the host interface.
#ifndef TOOLS_CONVERT_TIFF_CODES_H
#define TOOLS_CONVERT_TIFF_CODES_H

#include <cstdint>
#include <span>

namespace tiffcodes {

// TIFF 6.0 tags.
enum Tag : uint16_t {
    ImageWidth = 256,
    ImageLength = 257,
    BitsPerSample = 258,
    Compression = 259,
    PhotometricInterpretation = 262,
    FillOrder = 266,
    StripOffsets = 273,
    SamplesPerPixel = 277,
    PlanarConfiguration = 284,
    TileOffsets = 324,
};

struct Named {
    uint16_t value;
    const char* name;
};

inline constexpr Named CompressionNames[] = {
    {1, "none"},
    {2, "CCITT Modified Huffman"},
    {3, "CCITT Group 3"},
    {4, "CCITT Group 4"},
    {5, "LZW"},
    {6, "old-style JPEG"},
    {7, "JPEG"},
    {8, "Deflate"},
    {32766, "NeXT"},
    {32771, "CCITT RLE word"},
    {32773, "PackBits"},
    {32809, "ThunderScan"},
    {32909, "PixarLog"},
    // Deflate under the code used before Adobe registered 8.
    {32946, "Deflate (old code)"},
    {34661, "JBIG"},
    {34676, "SGI LogLuv"},
    {34677, "SGI LogLuv 24-bit"},
    {34712, "JPEG 2000"},
    {34925, "LZMA"},
    {50000, "Zstandard"},
    {50001, "WebP"},
    {50002, "JPEG XL"},
};

inline constexpr Named PhotometricNames[] = {
    {0, "WhiteIsZero"},
    {1, "BlackIsZero"},
    {2, "RGB"},
    {3, "palette color"},
    {4, "transparency mask"},
    {5, "separated (CMYK)"},
    {6, "YCbCr"},
    {8, "CIE L*a*b*"},
    {9, "ICC L*a*b*"},
    {10, "ITU L*a*b*"},
    {32844, "LogL"},
    {32845, "LogLuv"},
};

// The name of value in table; null for a value it does not hold.
[[nodiscard]] constexpr const char* NameIn(std::span<const Named> table, uint16_t value) {
    for (const Named& entry : table)
        if (entry.value == value) return entry.name;
    return nullptr;
}

[[nodiscard]] constexpr const char* CompressionName(uint16_t value) { return NameIn(CompressionNames, value); }
[[nodiscard]] constexpr const char* PhotometricName(uint16_t value) { return NameIn(PhotometricNames, value); }

}  // namespace tiffcodes

#endif
