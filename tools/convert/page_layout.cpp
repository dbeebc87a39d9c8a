#include "tools/convert/page_layout.h"

#include <algorithm>

namespace tiffconvert {
namespace {

// The filter takes the pixel data as one block from the first strip on
// (TIFF 6.0 lets strips lie anywhere), so each strip must begin where the
// one before it ends; uncompressed, each must also hold exactly its rows
// (the last at least them), or the rows after it would be read from the
// wrong place.  A page of one strip is one block whatever its count says.
bool StripsContiguous(TIFF* tif, uint16_t compression) {
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) != 1 || offsets == nullptr) return false;
    if (TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || counts == nullptr) return false;
    const uint32_t strips = TIFFNumberOfStrips(tif);
    if (strips <= 1) return true;
    uint32_t height = 0;
    uint32_t rowsPerStrip = 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t samples = 1;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const uint32_t perPlane = planar == PLANARCONFIG_SEPARATE && samples > 1 ? strips / samples : strips;
    uint64_t nextOffset = 0;
    for (uint32_t i = 0; i < strips; ++i) {
        if (i > 0 && offsets[i] != nextOffset) return false;
        nextOffset = offsets[i] + counts[i];
        if (compression != COMPRESSION_NONE || perPlane == 0) continue;
        const uint64_t firstRow = uint64_t{i % perPlane} * rowsPerStrip;
        const uint32_t rows =
            firstRow >= height ? 0 : static_cast<uint32_t>(std::min<uint64_t>(rowsPerStrip, height - firstRow));
        const uint64_t rowBytes = TIFFVStripSize64(tif, rows);
        // A count of 0 is taken as the rows' size, as the filter takes it
        // (libtiff leaves 0 where StripByteCounts has too few values).
        const uint64_t count = counts[i] == 0 ? rowBytes : counts[i];
        nextOffset = offsets[i] + count;
        if (i + 1 == strips ? count < rowBytes : count != rowBytes) return false;
    }
    return true;
}

bool IsGreyPhotometric(uint16_t photometric) {
    return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
}

// Signed and floating-point samples: one grey sample or chunky RGB, in the
// sizes C has types for.
bool PlanScaled(const PageFacts& f, PagePlan* plan, std::string* why) {
    const bool floating = f.sampleFormat == SAMPLEFORMAT_IEEEFP;
    const bool sized = floating ? (f.bitsPerSample == 32 || f.bitsPerSample == 64)
                                : (f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 32);
    if (!sized) {
        *why = std::string(floating ? "floating-point" : "signed") + " samples of " + std::to_string(f.bitsPerSample) +
               " bits are not converted";
        return false;
    }
    if (IsGreyPhotometric(f.photometric) && f.samplesPerPixel == 1) {
        *plan = {OutputKind::Grey, DecodePath::Scaled, 8, 1, PHOTOMETRIC_MINISBLACK};
        return true;
    }
    if (f.photometric == PHOTOMETRIC_RGB && f.samplesPerPixel == 3 && f.planar == PLANARCONFIG_CONTIG) {
        *plan = {OutputKind::Rgb, DecodePath::Scaled, 8, 3, PHOTOMETRIC_RGB};
        return true;
    }
    *why = std::string(floating ? "floating-point" : "signed") +
           " samples are converted for one grey sample or chunky RGB only";
    return false;
}

}  // namespace

PageFacts ReadPageFacts(TIFF* tif) {
    PageFacts f;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &f.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &f.samplesPerPixel);
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &f.extraSamples, &extraTypes);
    // TIFF 6.0 gives PhotometricInterpretation no default; libtiff's own
    // guess is grey for one sample and RGB for more, as the filter's.
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &f.photometric) != 1)
        f.photometric = f.samplesPerPixel == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &f.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &f.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &f.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &f.fillOrder);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &f.orientation);
    f.tiled = TIFFIsTiled(tif) != 0;
    f.bigTiff = TIFFIsBigTIFF(tif) != 0;
    f.stripsContiguous = !f.tiled && StripsContiguous(tif, f.compression);
    return f;
}

bool PlanPage(TIFF* tif, const PageFacts& f, PagePlan* plan, std::string* why) {
    // LogL and LogLuv pages (SGI LogLuv) encode light in their own way,
    // whatever SampleFormat says; libtiff's RGBA conversion decodes them.
    const bool logLuminance = f.photometric == PHOTOMETRIC_LOGL || f.photometric == PHOTOMETRIC_LOGLUV;
    if (!logLuminance && (f.sampleFormat == SAMPLEFORMAT_INT || f.sampleFormat == SAMPLEFORMAT_IEEEFP))
        return PlanScaled(f, plan, why);
    // SampleFormat 4 ("undefined") is data that readers take as unsigned.
    if (!logLuminance && f.sampleFormat != SAMPLEFORMAT_UINT && f.sampleFormat != SAMPLEFORMAT_VOID) {
        *why = "sample format " + std::to_string(f.sampleFormat) + " is not converted";
        return false;
    }
    const bool oneSample = f.samplesPerPixel == 1;
    if (oneSample && IsGreyPhotometric(f.photometric) && f.bitsPerSample == 1) {
        *plan = {OutputKind::Bilevel, DecodePath::Raw, 1, 1, f.photometric};
        return true;
    }
    if (oneSample && IsGreyPhotometric(f.photometric) && f.bitsPerSample == 8) {
        *plan = {OutputKind::Grey, DecodePath::Raw, 8, 1, f.photometric};
        return true;
    }
    // 16-bit grey and RGB are scaled a row at a time, as libtiff's RGBA
    // conversion scales strips (whose tiled reading of 16-bit grey loses
    // all but the first row of each tile in libtiff 4.5).
    if (f.bitsPerSample == 16 && f.compression != COMPRESSION_OJPEG) {
        if (oneSample && IsGreyPhotometric(f.photometric)) {
            *plan = {OutputKind::Grey, DecodePath::Raw, 8, 1, f.photometric};
            return true;
        }
        if (f.photometric == PHOTOMETRIC_RGB && f.samplesPerPixel == 3 && f.planar == PLANARCONFIG_CONTIG) {
            *plan = {OutputKind::Rgb, DecodePath::Raw, 8, 3, PHOTOMETRIC_RGB};
            return true;
        }
    }
    // The filter takes palettes of 16 and 256 entries: smaller ones are
    // widened to 16, larger ones become RGB.
    if (oneSample && f.photometric == PHOTOMETRIC_PALETTE && f.bitsPerSample <= 8) {
        *plan = {OutputKind::Palette, DecodePath::Raw, static_cast<uint16_t>(f.bitsPerSample <= 4 ? 4 : 8), 1,
                 PHOTOMETRIC_PALETTE};
        return true;
    }
    // JPEG pages, YCbCr ones too, are read as RGB rows by libtiff's JPEG
    // codec itself (JPEGCOLORMODE), as its RGBA conversion does.
    const bool jpegRgb =
        f.compression == COMPRESSION_JPEG && (f.photometric == PHOTOMETRIC_RGB || f.photometric == PHOTOMETRIC_YCBCR);
    if ((f.photometric == PHOTOMETRIC_RGB || jpegRgb) && f.compression != COMPRESSION_OJPEG && f.samplesPerPixel == 3 &&
        f.bitsPerSample == 8 && f.planar == PLANARCONFIG_CONTIG) {
        *plan = {OutputKind::Rgb, DecodePath::Raw, 8, 3, PHOTOMETRIC_RGB};
        return true;
    }
    char reason[1024] = {};
    if (TIFFRGBAImageOK(tif, reason) != 1) {
        *why = reason[0] != '\0' ? reason : "libtiff cannot convert this layout to RGB";
        return false;
    }
    const bool grey = IsGreyPhotometric(f.photometric) && f.samplesPerPixel - f.extraSamples == 1;
    if (grey)
        *plan = {OutputKind::Grey, DecodePath::Rgba, 8, 1, PHOTOMETRIC_MINISBLACK};
    else
        *plan = {OutputKind::Rgb, DecodePath::Rgba, 8, 3, PHOTOMETRIC_RGB};
    return true;
}

bool WithinLimits(TIFF* tif, const PageFacts& f, bool decodedWhole, const PageLimits& limits, std::string* why) {
    const uint64_t samples = uint64_t{f.width} * f.height * f.samplesPerPixel;
    const std::string size = std::to_string(f.width) + " x " + std::to_string(f.height) + " pixels of " +
                             std::to_string(f.samplesPerPixel) + (f.samplesPerPixel == 1 ? " sample" : " samples");
    if (samples > limits.samples) {
        *why = size + ", " + std::to_string(samples) + " samples in all; the converter takes at most " +
               std::to_string(limits.samples) + " samples (pixels x samples per pixel) a page";
        return false;
    }
    if (!f.tiled && !decodedWhole) return true;
    const uint64_t block = f.tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    const char* piece = f.tiled ? "tile" : "strip";
    if (block > limits.decodedBlock) {
        *why = size + ", each " + piece + " " + std::to_string(block) + " bytes decoded; the converter decodes a " +
               piece + " of at most " + std::to_string(limits.decodedBlock) + " bytes";
        return false;
    }
    return true;
}

bool FilterTakesAsIs(const PageFacts& f) {
    if (f.bigTiff || f.tiled || !f.stripsContiguous) return false;
    if (f.compression != COMPRESSION_NONE && f.compression != COMPRESSION_CCITTRLE) return false;
    if (f.orientation != ORIENTATION_TOPLEFT) return false;
    if (f.sampleFormat != SAMPLEFORMAT_UINT && f.sampleFormat != SAMPLEFORMAT_VOID) return false;
    if (f.width > MaxSide || f.height > MaxSide) return false;
    const uint64_t rowSamples = f.planar == PLANARCONFIG_SEPARATE ? 1 : f.samplesPerPixel;
    if ((uint64_t{f.width} * f.bitsPerSample * rowSamples + 7) / 8 > MaxRowBytes) return false;
    // Bit order within a byte matters below 8 bits and to the Modified
    // Huffman decoder (TIFF 6.0, FillOrder).
    if (f.fillOrder != FILLORDER_MSB2LSB && (f.bitsPerSample < 8 || f.compression == COMPRESSION_CCITTRLE))
        return false;
    const bool bilevel = f.samplesPerPixel == 1 && f.bitsPerSample == 1;
    if (f.compression == COMPRESSION_CCITTRLE) return bilevel && IsGreyPhotometric(f.photometric);
    switch (f.photometric) {
    case PHOTOMETRIC_RGB:
        if (f.planar == PLANARCONFIG_SEPARATE) return f.samplesPerPixel == 3 && f.bitsPerSample == 1;
        return f.samplesPerPixel == 3 && f.bitsPerSample == 8;
    case PHOTOMETRIC_PALETTE: return f.samplesPerPixel == 1 && (f.bitsPerSample == 4 || f.bitsPerSample == 8);
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        return f.samplesPerPixel == 1 &&
               (f.bitsPerSample == 1 || f.bitsPerSample == 2 || f.bitsPerSample == 4 || f.bitsPerSample == 8);
    default: return false;
    }
}

}  // namespace tiffconvert
