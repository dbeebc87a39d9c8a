#include "tiff/check_image_format.h"

#include "base/filter_status.h"

namespace {

[[nodiscard]] Status CheckRGB(const TIFFInfo& info) {
    // Planar RGB converts at one bit per sample, chunky RGB at 8.
    if (info.planeCount > 1) return info.bitsPerPixel <= 1 ? Status{0} : Status{StatusUnsupportedFormat};
    return info.bitsPerPixel == 24 ? Status{0} : Status{StatusUnsupportedFormat};
}

[[nodiscard]] Status CheckPalette(TIFFInfo& info, uint16_t* paletteSize) {
    info.photometric = PhotometricRGB;
    switch (info.plane[0].bitsPerSample) {
    case 4: *paletteSize = 16; break;
    case 8: *paletteSize = 256; break;
    default: return StatusUnsupportedFormat;
    }
    // Without a ColorMap entry the offset is still 0, and the file's header
    // would be read as colours.
    if (info.colorMapOffset == 0) {
        *paletteSize = 0;
        return StatusInvalidTIFF;
    }
    return 0;
}

[[nodiscard]] Status CheckOther(TIFFInfo& info) {
    if (info.bitsPerPixel > 1) {
        const uint16_t bits = info.bitsPerPixel;
        return bits == 2 || bits == 4 || bits == 8 ? Status{0} : Status{StatusUnsupportedFormat};
    }
    if (info.samplesPerPixel > 1 || info.plane[0].bitsPerSample > 1) info.photometric = PhotometricRGB;
    return 0;
}

}  // namespace

Status CheckImageFormat(TIFFInfo& info, uint16_t* paletteSize) {
    *paletteSize = 0;
    // Compression comes first: another compression is always reported as
    // such, whatever else the image has.
    if (info.compression != CompressionNone && info.compression != CompressionModifiedHuffman)
        return StatusBadCompression;
    if (info.deferredRefusal != 0) return info.deferredRefusal;
    switch (info.photometric) {
    case PhotometricRGB: return CheckRGB(info);
    case PhotometricPalette: return CheckPalette(info, paletteSize);
    default: return CheckOther(info);
    }
}
