/*
 * Turns the facts of a refused page into one short phrase, the first that fits. File-level and
 * storage traits are tested first, then samples, size and bit order; what passes them all goes to
 * LayoutReason, which words the reason by photometric interpretation. No path returns an empty
 * string, so the caller must already know that the page was refused.
 */
#include "tools/convert/conversion_reason.h"

#include "tools/convert/tiff_codes.h"

namespace tiffconvert {
namespace {

// The name of a value, or what the page has in so many words.
std::string NameOr(const char* name, const char* otherwise, uint16_t value) {
    // The number is appended directly, so otherwise has to end in a space, as in "compression "
    // and 9 giving "compression 9".
    return name != nullptr ? name : otherwise + std::to_string(value);
}

std::string Bits(uint16_t bits) { return std::to_string(bits) + (bits == 1 ? " bit" : " bits") + " per sample"; }

// The layout rules, for an unsigned top-left strip page the filter's
// compressions cover.
std::string LayoutReason(const PageFacts& f) {
    // With 4 samples, 1 of them extra, colours is 3 and the extra one is the reason; with 1 of 1
    // extra, colours is 0 and the photometric cases decide.
    const uint16_t colours = static_cast<uint16_t>(f.samplesPerPixel - f.extraSamples);
    if (f.extraSamples > 0 && colours >= 1) return "extra samples (alpha)";
    switch (f.photometric) {
    case PHOTOMETRIC_RGB:
        // Separate planes of 1 bit are not the reason here; they fall through to the sample count
        // and depth.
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
    default: return NameOr(tiffcodes::PhotometricName(f.photometric), "photometric interpretation ", f.photometric);
    }
}

}  // namespace

std::string ConversionReason(const PageFacts& f) {
    if (f.bigTiff) return "BigTIFF";
    if (f.tiled) return "tiles";
    if (f.compression != COMPRESSION_NONE && f.compression != COMPRESSION_CCITTRLE)
        return NameOr(tiffcodes::CompressionName(f.compression), "compression ", f.compression);
    if (!f.stripsContiguous) return "gaps between strips";
    if (f.orientation != ORIENTATION_TOPLEFT) return "orientation " + std::to_string(f.orientation);
    if (f.sampleFormat == SAMPLEFORMAT_INT) return "signed samples";
    if (f.sampleFormat == SAMPLEFORMAT_IEEEFP) return "floating-point samples";
    // SampleFormat 4 ("undefined") is taken as unsigned, as readers take it.
    if (f.sampleFormat != SAMPLEFORMAT_UINT && f.sampleFormat != SAMPLEFORMAT_VOID)
        return "sample format " + std::to_string(f.sampleFormat);
    // A separate plane's row holds one sample per pixel: 30000 pixels of 3 samples at 8 bits make
    // 90000 bytes interleaved, but 30000 per plane.
    const uint64_t rowSamples = f.planar == PLANARCONFIG_SEPARATE ? 1 : f.samplesPerPixel;
    if (f.width > MaxSide || f.height > MaxSide ||
        (uint64_t{f.width} * f.bitsPerSample * rowSamples + 7) / 8 > MaxRowBytes)
        return "larger than the filter's 65535 pixels a side or bytes a row";
    // Uncompressed samples of 8 bits or more pass with either fill order.
    if (f.fillOrder != FILLORDER_MSB2LSB && (f.bitsPerSample < 8 || f.compression == COMPRESSION_CCITTRLE))
        return "fill order " + std::to_string(f.fillOrder);
    if (f.compression == COMPRESSION_CCITTRLE) return "Modified Huffman on " + Bits(f.bitsPerSample);
    return LayoutReason(f);
}

}  // namespace tiffconvert
