/*
 * Writes one-page TIFF files through libtiff whose samples are computed from the pixel's
 * coordinates, so each run gives the same page. ShapeOf fixes a fixture's size and layout, Row
 * packs one line of samples in that layout, and WriteFixture sets the tags and then writes the
 * rows from the top. A new fixture needs a case in ShapeOf and in Row, and a decision on its
 * strips in WriteFixture. Tests rely on exact values from here, such as the fax width of 160 and
 * the signed samples, so both must change together.
 */
#include "tests/convert_pages/fixtures.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <vector>

namespace convertpages {
namespace {

struct Shape {
    uint32_t width, height;
    uint16_t bits, samples, photometric, compression, format;
};

Shape ShapeOf(Fixture fixture) {
    switch (fixture) {
    case Fixture::Rgb: return {7, 5, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, SAMPLEFORMAT_UINT};
    case Fixture::RgbAlpha: return {6, 4, 8, 4, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, SAMPLEFORMAT_UINT};
    case Fixture::Bilevel: return {13, 6, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4, SAMPLEFORMAT_UINT};
    case Fixture::GreySigned: return {9, 3, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, SAMPLEFORMAT_INT};
    case Fixture::GreySigned16: return {9, 3, 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, SAMPLEFORMAT_INT};
    case Fixture::GreyFloat: return {9, 3, 32, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, SAMPLEFORMAT_IEEEFP};
    case Fixture::ModifiedHuffmanLsb:
        return {40, 10, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTRLE, SAMPLEFORMAT_UINT};
    // 70000 is more than 16 bits can hold, so ImageWidth is a LONG here.
    case Fixture::WideGrey: return {70000, 2, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, SAMPLEFORMAT_UINT};
    case Fixture::TallGreyAlpha: return {4096, 1100, 8, 2, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, SAMPLEFORMAT_UINT};
    case Fixture::TallGrey: return {2048, 2052, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, SAMPLEFORMAT_UINT};
    case Fixture::LargeBlank:
        return {30000, 30000, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, SAMPLEFORMAT_UINT};
    case Fixture::FaxGroup3: return {160, 48, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, SAMPLEFORMAT_UINT};
    case Fixture::FaxGroup4: return {160, 48, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, SAMPLEFORMAT_UINT};
    }
    return {};
}

// Row y of the fixture, as stored.
std::vector<uint8_t> Row(Fixture fixture, const Shape& s, uint32_t y) {
    // Zeroed and rounded up to whole bytes: 13 one-bit pixels take 2. The bits are set by OR
    // below, and those past the width stay 0.
    std::vector<uint8_t> row((size_t{s.width} * s.bits * s.samples + 7) / 8);
    if (fixture == Fixture::LargeBlank) {
        // One set bit per row, moving right along a diagonal: row 9 sets pixel 9, which is 0x40 in
        // byte 1. The early return spares the loop over 30000 pixels.
        const uint32_t x = y % s.width;
        row[x / 8] = static_cast<uint8_t>(0x80 >> (x % 8));
        return row;
    }
    for (uint32_t x = 0; x < s.width; ++x) {
        switch (fixture) {
        case Fixture::Rgb:
            row[3 * x] = static_cast<uint8_t>(30 * x + 5);
            row[3 * x + 1] = static_cast<uint8_t>(50 * y + 7);
            row[3 * x + 2] = static_cast<uint8_t>(200 - 9 * (x + y));
            break;
        case Fixture::RgbAlpha:
            row[4 * x] = static_cast<uint8_t>(40 * x);
            row[4 * x + 1] = static_cast<uint8_t>(255 - 40 * x);
            row[4 * x + 2] = static_cast<uint8_t>(60 * y);
            // The products bind before the exclusive or. Alpha is 0 at (0,0) and 255 at (5,0), and
            // the colours are not multiplied by it, as the unassociated alpha tag says.
            row[4 * x + 3] = static_cast<uint8_t>(x * 51 ^ y * 17);
            break;
        case Fixture::Bilevel:
        case Fixture::ModifiedHuffmanLsb:
            if ((x * 7 + y * 3) % 5 < 2 || x == y) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            break;
        case Fixture::FaxGroup3:
        case Fixture::FaxGroup4:
            // Black runs of every length up to 30 against white ones, moving
            // from line to line, as text on a form does.
            if ((x + 3 * y) % 37 < (y % 31) || (x / 20 + y / 6) % 3 == 0)
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            break;
        case Fixture::GreySigned: row[x] = static_cast<uint8_t>(static_cast<int8_t>(x * 30 - 128 + y)); break;
        case Fixture::GreySigned16: {
            // x + 9 * y counts the 27 pixels from 0 to 26, so the samples run from -32768 to
            // exactly 32767.
            const auto v = static_cast<int16_t>(-32768 + static_cast<int>(x + 9 * y) * 65535 / 26);
            std::memcpy(&row[2 * x], &v, 2);
            break;
        }
        case Fixture::GreyFloat: {
            // Runs from -0.5 to 1.5, so values below 0 and above 1 are covered too.
            const float v = -0.5f + 2.0f * static_cast<float>(x + 9 * y) / 26.0f;
            std::memcpy(&row[4 * x], &v, 4);
            break;
        }
        case Fixture::WideGrey:
        case Fixture::TallGrey: row[x] = static_cast<uint8_t>(x * 13 + y); break;
        case Fixture::LargeBlank: break;
        case Fixture::TallGreyAlpha:
            // Associated alpha: the grey level is already multiplied by it.
            row[2 * x] = static_cast<uint8_t>((x + 3 * y) & 0x7F);
            // Bit 7 is set, so alpha is at least 128 while the grey is at most 127; a multiplied
            // grey must not exceed its alpha.
            row[2 * x + 1] = static_cast<uint8_t>(0x80 | (x ^ y));
            break;
        }
    }
    return row;
}

}  // namespace

void WriteFixture(Fixture fixture, const std::string& path, uint16_t orientation) {
    const Shape s = ShapeOf(fixture);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr) << path;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, s.format);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    const bool oneStrip = fixture == Fixture::TallGreyAlpha || fixture == Fixture::TallGrey || fixture == Fixture::LargeBlank ||
                          fixture == Fixture::FaxGroup3 || fixture == Fixture::FaxGroup4;
    // PatchField needs the fax pages in one strip, so that StripByteCounts holds a single value.
    // Fixtures not named above get strips of two rows, and the 5 rows of Rgb end in a short one.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, oneStrip ? s.height : 2u);
    if (fixture == Fixture::TallGreyAlpha) {
        const uint16_t extra[] = {EXTRASAMPLE_ASSOCALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (fixture == Fixture::RgbAlpha) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (fixture == Fixture::ModifiedHuffmanLsb) TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    for (uint32_t y = 0; y < s.height; ++y) {
        std::vector<uint8_t> row = Row(fixture, s, y);
        // Rows go in order from 0, as the compressing codecs cannot write at random.
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1) << path;
    }
    TIFFClose(tif);
}

}  // namespace convertpages
