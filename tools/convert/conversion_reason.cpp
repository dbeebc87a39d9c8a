#include "tools/convert/conversion_reason.h"

namespace tiffconvert {
namespace {

struct Named {
    uint16_t value;
    const char* name;
};

// Registered Compression values (TIFF 6.0 and the codecs libtiff reads).
constexpr Named CompressionNames[] = {
    {COMPRESSION_CCITTFAX3, "CCITT Group 3"},
    {COMPRESSION_CCITTFAX4, "CCITT Group 4"},
    {COMPRESSION_LZW, "LZW"},
    {COMPRESSION_OJPEG, "old-style JPEG"},
    {COMPRESSION_JPEG, "JPEG"},
    {COMPRESSION_ADOBE_DEFLATE, "Deflate"},
    {COMPRESSION_DEFLATE, "Deflate"},
    {COMPRESSION_PACKBITS, "PackBits"},
    {COMPRESSION_NEXT, "NeXT"},
    {COMPRESSION_CCITTRLEW, "CCITT RLE word"},
    {COMPRESSION_THUNDERSCAN, "ThunderScan"},
    {COMPRESSION_PIXARLOG, "PixarLog"},
    {COMPRESSION_SGILOG, "SGI LogLuv"},
    {COMPRESSION_SGILOG24, "SGI LogLuv"},
    {COMPRESSION_JBIG, "JBIG"},
    {COMPRESSION_LZMA, "LZMA"},
    {COMPRESSION_ZSTD, "Zstandard"},
    {COMPRESSION_WEBP, "WebP"},
    {COMPRESSION_JXL, "JPEG XL"},
    {34712, "JPEG 2000"},
};

// PhotometricInterpretation values beyond grey, RGB and palette.
constexpr Named PhotometricNames[] = {
    {PHOTOMETRIC_MASK, "transparency mask"},
    {PHOTOMETRIC_SEPARATED, "CMYK"},
    {PHOTOMETRIC_YCBCR, "YCbCr"},
    {PHOTOMETRIC_CIELAB, "CIE L*a*b*"},
    {PHOTOMETRIC_ICCLAB, "ICC L*a*b*"},
    {PHOTOMETRIC_ITULAB, "ITU L*a*b*"},
    {PHOTOMETRIC_LOGL, "LogL"},
    {PHOTOMETRIC_LOGLUV, "LogLuv"},
};

template <size_t N>
std::string NameOf(const Named (&table)[N], uint16_t value, const char* otherwise) {
    for (const Named& entry : table)
        if (entry.value == value) return entry.name;
    return otherwise + std::to_string(value);
}

std::string Bits(uint16_t bits) { return std::to_string(bits) + (bits == 1 ? " bit" : " bits") + " per sample"; }

// The layout rules, for an unsigned top-left strip page the filter's
// compressions cover.
std::string LayoutReason(const PageFacts& f) {
    const uint16_t colours = static_cast<uint16_t>(f.samplesPerPixel - f.extraSamples);
    if (f.extraSamples > 0 && colours >= 1) return "extra samples (alpha)";
    switch (f.photometric) {
    case PHOTOMETRIC_RGB:
        if (f.planar == PLANARCONFIG_SEPARATE && f.bitsPerSample != 1) return "planar RGB";
        if (f.samplesPerPixel != 3) return std::to_string(f.samplesPerPixel) + " samples per pixel";
        return Bits(f.bitsPerSample);
    case PHOTOMETRIC_PALETTE:
        if (f.samplesPerPixel != 1) return std::to_string(f.samplesPerPixel) + " samples per pixel";
        return "a palette of " + Bits(f.bitsPerSample);
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        if (f.samplesPerPixel != 1) return std::to_string(f.samplesPerPixel) + " samples per pixel";
        return Bits(f.bitsPerSample);
    default: return NameOf(PhotometricNames, f.photometric, "photometric interpretation ");
    }
}

}  // namespace

std::string ConversionReason(const PageFacts& f) {
    if (f.bigTiff) return "BigTIFF";
    if (f.tiled) return "tiles";
    if (f.compression != COMPRESSION_NONE && f.compression != COMPRESSION_CCITTRLE)
        return NameOf(CompressionNames, f.compression, "compression ");
    if (!f.stripsContiguous) return "gaps between strips";
    if (f.orientation != ORIENTATION_TOPLEFT) return "orientation " + std::to_string(f.orientation);
    if (f.sampleFormat == SAMPLEFORMAT_INT) return "signed samples";
    if (f.sampleFormat == SAMPLEFORMAT_IEEEFP) return "floating-point samples";
    // SampleFormat 4 ("undefined") is taken as unsigned, as readers take it.
    if (f.sampleFormat != SAMPLEFORMAT_UINT && f.sampleFormat != SAMPLEFORMAT_VOID)
        return "sample format " + std::to_string(f.sampleFormat);
    const uint64_t rowSamples = f.planar == PLANARCONFIG_SEPARATE ? 1 : f.samplesPerPixel;
    if (f.width > MaxSide || f.height > MaxSide ||
        (uint64_t{f.width} * f.bitsPerSample * rowSamples + 7) / 8 > MaxRowBytes)
        return "larger than the filter's 65535 pixels a side or bytes a row";
    if (f.fillOrder != FILLORDER_MSB2LSB && (f.bitsPerSample < 8 || f.compression == COMPRESSION_CCITTRLE))
        return "fill order " + std::to_string(f.fillOrder);
    if (f.compression == COMPRESSION_CCITTRLE) return "Modified Huffman on " + Bits(f.bitsPerSample);
    return LayoutReason(f);
}

}  // namespace tiffconvert
