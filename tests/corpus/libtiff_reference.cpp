/*
 * Checks images rebuilt from a document against libtiff's reading of the source file, reporting
 * differences as gtest failures. There are two routes. ExpectImageMatches takes the raw rows from
 * ReadWithLibtiff and works out each colour itself through ExpectedColour and Sample, and for
 * palette files it also compares indices and colour table. ExpectImageShowsPage compares with the
 * finished picture from ReadSeenPage, so orientation and alpha are already applied, and it also
 * returns whether all pixels agreed.
 */
#include "tests/corpus/libtiff_reference.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include "tests/convert_pages/seen_page.h"
#include "tools/document/image_pixels.h"

namespace corpus {

// Failures are recorded without stopping the caller, who then gets an image that is empty or short
// of rows. ExpectImageMatches therefore compares the row count with the height before it indexes
// rows.
ReferenceImage ReadWithLibtiff(const std::string& path, uint16_t directory) {
    ReferenceImage ref;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) {
        ADD_FAILURE() << "libtiff cannot open " << path;
        return ref;
    }
    // An opened file already stands at directory 0, so only later ones need selecting.
    if (directory != 0 && TIFFSetDirectory(tif, directory) != 1) {
        ADD_FAILURE() << "libtiff cannot find directory " << directory << " of " << path;
        TIFFClose(tif);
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
        // The map is kept as three runs of n values, red, green, then blue. A 4-bit file has n =
        // 16, so entry 2 is at 2, 18 and 34. The values are copied because the arrays belong to
        // libtiff and go with the handle.
        const size_t n = size_t{1} << ref.bitsPerSample;
        ref.colorMap.insert(ref.colorMap.end(), red, red + n);
        ref.colorMap.insert(ref.colorMap.end(), green, green + n);
        ref.colorMap.insert(ref.colorMap.end(), blue, blue + n);
    }
    const tmsize_t rowSize = TIFFScanlineSize(tif);
    for (uint32_t y = 0; y < ref.height; ++y) {
        // A fresh buffer for each row, as the previous one was moved into ref.rows.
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

// Gives the stored number at a pixel, a palette index or a grey level, without regard to
// photometric. The row must have been read.
unsigned Sample(const ReferenceImage& ref, uint32_t x, uint32_t y) {
    const std::vector<uint8_t>& row = ref.rows[y];
    switch (ref.bitsPerSample) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5. The shift
    // binds tighter than the mask.
    case 1: return row[x / 8] >> (7 - x % 8) & 1;
    // Even columns sit in the high four bits of the byte, odd ones in the low four.
    case 4: return row[x / 2] >> (x % 2 ? 0 : 4) & 0xF;
    default: return row[x * ref.samplesPerPixel];
    }
}

// The order of the tests matters: three-sample pixels are settled first, then palette, then
// bilevel, and what remains is taken as a grey level.
std::array<uint8_t, 3> ExpectedColour(const ReferenceImage& ref, uint32_t x, uint32_t y) {
    auto widen5 = [](unsigned v8) {
        const unsigned v = v8 >> 3;
        // Cuts to 5 bits, then refills the low three from the top ones so that full white stays
        // 255. For example 200 becomes 25, then 200 | 6 = 206.
        return static_cast<uint8_t>(v << 3 | v >> 2);
    };
    if (ref.samplesPerPixel == 3) {
        const uint8_t* p = &ref.rows[y][x * 3];
        return {widen5(p[0]), widen5(p[1]), widen5(p[2])};
    }
    const unsigned v = Sample(ref, x, y);
    if (ref.photometric == PHOTOMETRIC_PALETTE) {
        const size_t n = size_t{1} << ref.bitsPerSample;
        // Colour-map values have 16 bits and the high byte is kept, so 0x80FF gives 0x80 without
        // rounding.
        return {static_cast<uint8_t>(ref.colorMap[v] >> 8), static_cast<uint8_t>(ref.colorMap[n + v] >> 8),
                static_cast<uint8_t>(ref.colorMap[2 * n + v] >> 8)};
    }
    if (ref.bitsPerSample == 1) {
        // Compression 2 is expanded with code-white runs as white whatever the
        // file's photometric says; uncompressed bilevel keeps its own.
        const bool zeroIsWhite = ref.compression == COMPRESSION_CCITTRLE || ref.photometric == PHOTOMETRIC_MINISWHITE;
        // A compression 2 file marked MinIsBlack thus still expects 0 as white, while an
        // uncompressed one with the same tag expects 1 as white.
        const bool white = zeroIsWhite ? v == 0 : v == 1;
        const uint8_t c = white ? 255 : 0;
        return {c, c, c};
    }
    const uint8_t grey = static_cast<uint8_t>(v);
    return {grey, grey, grey};
}

// Compares image `index` of the document with libtiff's reading of source.
void ExpectImageMatches(const document::Document& doc, size_t index, const std::string& source, uint16_t directory) {
    // The ASSERT macros below return from this function on failure, which is why it has no result.
    // Each guards what follows: the raster before it is dereferenced, the sizes and row count
    // before pixels are indexed.
    const ReferenceImage ref = ReadWithLibtiff(source, directory);
    const document::RasterOutcome outcome = document::RebuildImage(doc, index);
    ASSERT_TRUE(outcome.raster.has_value()) << outcome.problem->message;
    const document::Raster& raster = *outcome.raster;
    ASSERT_EQ(raster.width, ref.width);
    ASSERT_EQ(raster.height, ref.height);
    ASSERT_EQ(ref.rows.size(), ref.height);

    // Both loops stop at five mismatches, so a badly wrong image does not flood the log.
    size_t mismatches = 0;
    for (uint32_t y = 0; y < ref.height && mismatches < 5; ++y) {
        for (uint32_t x = 0; x < ref.width && mismatches < 5; ++x) {
            const auto expected = ExpectedColour(ref, x, y);
            const auto actual = document::PixelRgb(raster, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
            if (expected != actual) {
                ++mismatches;
                ADD_FAILURE() << source << " pixel (" << x << "," << y << "): expected " << int(expected[0]) << ","
                              << int(expected[1]) << "," << int(expected[2]) << " got " << int(actual[0]) << ","
                              << int(actual[1]) << "," << int(actual[2]);
            }
        }
    }
    // Two entries can hold the same colour, so equal colours do not prove equal indices.
    if (ref.photometric == 3) {
        // Indices as well as colours: the colour table is the file's palette.
        const size_t n = size_t{1} << ref.bitsPerSample;
        ASSERT_EQ(raster.palette.size(), 3 * n);
        for (size_t k = 0; k < n; ++k) {
            // The raster's palette is interleaved by entry while colorMap is split by channel.
            // With n = 16, entry 2 compares bytes 6, 7 and 8 with values 2, 18 and 34.
            EXPECT_EQ(raster.palette[3 * k], ref.colorMap[k] >> 8) << "entry " << k;
            EXPECT_EQ(raster.palette[3 * k + 1], ref.colorMap[n + k] >> 8) << "entry " << k;
            EXPECT_EQ(raster.palette[3 * k + 2], ref.colorMap[2 * n + k] >> 8) << "entry " << k;
        }
        for (uint32_t y = 0; y < ref.height; ++y) {
            for (uint32_t x = 0; x < ref.width; ++x) {
                // The raster is read as one byte per pixel even when the file packs two indices
                // into a byte, hence Sample on the other side.
                ASSERT_EQ(raster.pixels[y * raster.bytesPerRow + x], Sample(ref, x, y)) << x << "," << y;
            }
        }
    }
}

// Page counts from 0 here and is shown from 1 in messages. Failures are added and false returned
// by hand because gtest's ASSERT macros work only in functions returning void.
bool ExpectImageShowsPage(const document::Document& doc, size_t index, const std::string& source, uint32_t page) {
    const auto seen = convertpages::ReadSeenPage(source, page);
    if (!seen) {
        ADD_FAILURE() << "libtiff cannot decode page " << page + 1 << " of " << source;
        return false;
    }
    const document::RasterOutcome outcome = document::RebuildImage(doc, index);
    if (!outcome.raster) {
        ADD_FAILURE() << outcome.problem->message;
        return false;
    }
    const document::Raster& raster = *outcome.raster;
    // Compared with the size after turning, so a page with Orientation 5 to 8 must have its width
    // and height swapped in the document. Equal sizes also keep the pixel loop inside both images.
    if (raster.width != seen->width || raster.height != seen->height) {
        ADD_FAILURE() << source << " page " << page + 1 << " is " << raster.width << " x " << raster.height
                      << ", libtiff's " << seen->width << " x " << seen->height;
        return false;
    }
    const bool rgb555 = raster.format == document::PixelFormat::Rgb555;
    size_t mismatches = 0;
    for (uint32_t y = 0; y < seen->height; ++y) {
        for (uint32_t x = 0; x < seen->width; ++x) {
            std::array<uint8_t, 3> expected = seen->At(x, y);
            // Only an Rgb555 raster has lost the low three bits of each channel, so the expected
            // colour is reduced for that format alone. Other formats must match exactly.
            if (rgb555)
                for (uint8_t& c : expected) c = document::Widen5(static_cast<unsigned>(c >> 3));
            const auto actual = document::PixelRgb(raster, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
            if (expected == actual) continue;
            // Every mismatch is counted, as the result depends on the total, but only the first
            // five are printed.
            if (++mismatches <= 5)
                ADD_FAILURE() << source << " page " << page + 1 << " pixel (" << x << "," << y << "): expected "
                              << int(expected[0]) << "," << int(expected[1]) << "," << int(expected[2]) << " got "
                              << int(actual[0]) << "," << int(actual[1]) << "," << int(actual[2]);
        }
    }
    return mismatches == 0;
}

}  // namespace corpus
