#include "tests/corpus/libtiff_reference.h"

#include <gtest/gtest.h>
#include <tiffio.h>

namespace corpus {

ReferenceImage ReadWithLibtiff(const std::string& path) {
    ReferenceImage ref;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) {
        ADD_FAILURE() << "libtiff cannot open " << path;
        return ref;
    }
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &ref.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &ref.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &ref.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &ref.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &ref.compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &ref.photometric);
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (ref.photometric == PHOTOMETRIC_PALETTE && TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) {
        const size_t n = size_t{1} << ref.bitsPerSample;
        ref.colorMap.insert(ref.colorMap.end(), red, red + n);
        ref.colorMap.insert(ref.colorMap.end(), green, green + n);
        ref.colorMap.insert(ref.colorMap.end(), blue, blue + n);
    }
    const tmsize_t rowSize = TIFFScanlineSize(tif);
    for (uint32_t y = 0; y < ref.height; ++y) {
        std::vector<uint8_t> row(static_cast<size_t>(rowSize));
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
            ADD_FAILURE() << "libtiff cannot read row " << y << " of " << path;
            break;
        }
        ref.rows.push_back(std::move(row));
    }
    TIFFClose(tif);
    return ref;
}

unsigned Sample(const ReferenceImage& ref, uint32_t x, uint32_t y) {
    const std::vector<uint8_t>& row = ref.rows[y];
    switch (ref.bitsPerSample) {
    case 1: return row[x / 8] >> (7 - x % 8) & 1;
    case 4: return row[x / 2] >> (x % 2 ? 0 : 4) & 0xF;
    default: return row[x * ref.samplesPerPixel];
    }
}

std::array<uint8_t, 3> ExpectedColour(const ReferenceImage& ref, uint32_t x, uint32_t y) {
    auto widen5 = [](unsigned v8) {
        const unsigned v = v8 >> 3;
        return static_cast<uint8_t>(v << 3 | v >> 2);
    };
    if (ref.samplesPerPixel == 3) {
        const uint8_t* p = &ref.rows[y][x * 3];
        return {widen5(p[0]), widen5(p[1]), widen5(p[2])};
    }
    const unsigned v = Sample(ref, x, y);
    if (ref.photometric == PHOTOMETRIC_PALETTE) {
        const size_t n = size_t{1} << ref.bitsPerSample;
        return {static_cast<uint8_t>(ref.colorMap[v] >> 8), static_cast<uint8_t>(ref.colorMap[n + v] >> 8),
                static_cast<uint8_t>(ref.colorMap[2 * n + v] >> 8)};
    }
    if (ref.bitsPerSample == 1) {
        // Compression 2 is expanded with code-white runs as white whatever the
        // file's photometric says; uncompressed bilevel keeps its own.
        const bool zeroIsWhite = ref.compression == COMPRESSION_CCITTRLE || ref.photometric == PHOTOMETRIC_MINISWHITE;
        const bool white = zeroIsWhite ? v == 0 : v == 1;
        const uint8_t c = white ? 255 : 0;
        return {c, c, c};
    }
    const uint8_t grey = static_cast<uint8_t>(v);
    return {grey, grey, grey};
}

}  // namespace corpus
