// DecodeModifiedHuffman against libtiff: images written by libtiff's own
// compression-2 encoder (and real compression-2 files) are decoded by both,
// row for row.  libtiff hands min-is-white rows with 1 for black; the
// decoder writes 1 for white (photometric interpretation 1), so libtiff's
// rows are inverted, and the bits past the width cleared, before comparing.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/filter_status.h"
#include "tests/huffman/decoder_fixture.h"
#include "tests/support/tiff_builder.h"

namespace {

using huffmantest::BilevelInfo;
using huffmantest::DecoderTest;

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

using Rows = std::vector<std::vector<uint8_t>>;  // libtiff's rows: 1 is black

enum class RowKind { AllWhite, AllBlack, Runs, Noise };

// One row of the given kind, random with a fixed seed.
std::vector<uint8_t> MakeRow(uint32_t width, RowKind kind, std::mt19937& random) {
    std::vector<uint8_t> row((width + 7) / 8, 0);
    bool black = random() % 2 == 0;
    uint32_t scale = random() % 4 == 0 ? 5000 : 100;
    for (uint32_t x = 0; x < width;) {
        uint32_t run = kind == RowKind::Runs ? 1 + random() % scale : 1 + random() % 3;
        if (kind == RowKind::AllWhite || kind == RowKind::AllBlack) {
            run = width;
            black = kind == RowKind::AllBlack;
        }
        for (uint32_t i = 0; i < run && x < width; ++i, ++x)
            if (black) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        black = !black;
    }
    return row;
}

Rows MakeImage(uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    const RowKind kinds[] = {RowKind::AllWhite, RowKind::AllBlack, RowKind::Runs, RowKind::Noise};
    Rows rows;
    for (uint32_t y = 0; y < height; ++y) rows.push_back(MakeRow(width, kinds[y < 4 ? y : 2 + y % 2], random));
    return rows;
}

// libtiff writes the image with its compression-2 (CCITT RLE) encoder.
void WriteWithLibtiff(const std::string& path, uint32_t width, const Rows& rows, uint32_t rowsPerStrip,
                      bool bigEndian) {
    TiffPtr tiff(TIFFOpen(path.c_str(), bigEndian ? "wb" : "wl"));
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(rows.size()));
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    for (uint32_t y = 0; y < rows.size(); ++y) {
        std::vector<uint8_t> row = rows[y];
        ASSERT_EQ(TIFFWriteScanline(tiff.get(), row.data(), y, 0), 1);
    }
}

struct LibtiffImage {
    TIFFInfo info{};
    Rows rows;  // as the decoder writes them: 1 is white
};

// What libtiff reads from the file, in the decoder's convention, with the
// image description the decoder needs.  Also checks that the strips lie one
// after another, since the decoder reads the strips as one stream from the
// first.
LibtiffImage ReadWithLibtiff(const std::string& path) {
    LibtiffImage image;
    TiffPtr tiff(TIFFOpen(path.c_str(), "r"));
    EXPECT_NE(tiff, nullptr);
    if (!tiff) return image;
    uint32_t width = 0, height = 0;
    uint16_t photometric = 0, fillOrder = FILLORDER_MSB2LSB, compression = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tiff.get(), TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_FILLORDER, &fillOrder);
    EXPECT_EQ(compression, COMPRESSION_CCITTRLE);
    EXPECT_EQ(fillOrder, FILLORDER_MSB2LSB);
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    TIFFGetField(tiff.get(), TIFFTAG_STRIPOFFSETS, &offsets);
    TIFFGetField(tiff.get(), TIFFTAG_STRIPBYTECOUNTS, &counts);
    const uint32_t strips = TIFFNumberOfStrips(tiff.get());
    for (uint32_t s = 1; s < strips; ++s)
        EXPECT_EQ(offsets[s], offsets[s - 1] + counts[s - 1]) << "strip " << s << " does not follow strip " << s - 1;

    const auto bytesPerRow = static_cast<uint16_t>((width + 7) / 8);
    image.info =
        BilevelInfo({static_cast<uint16_t>(width), static_cast<uint16_t>(height)}, static_cast<uint32_t>(offsets[0]));
    image.info.photometric = photometric;
    std::vector<uint8_t> row(TIFFScanlineSize(tiff.get()));
    for (uint32_t y = 0; y < height; ++y) {
        EXPECT_EQ(TIFFReadScanline(tiff.get(), row.data(), y, 0), 1);
        std::vector<uint8_t> ours(row.begin(), row.begin() + bytesPerRow);
        // libtiff gives min-is-white rows with 1 for black, min-is-black rows
        // with 1 for white; the decoder writes 1 for a code-white run.
        if (photometric == PHOTOMETRIC_MINISWHITE)
            for (uint8_t& b : ours) b = static_cast<uint8_t>(~b);
        if (width % 8 != 0) ours.back() &= static_cast<uint8_t>(0xFF00 >> (width % 8));
        image.rows.push_back(ours);
    }
    return image;
}

class LibtiffConformance : public DecoderTest {
protected:
    void ExpectSameAsLibtiff(const std::string& path) {
        const LibtiffImage expected = ReadWithLibtiff(path);
        const auto outcome = DecodeFile(path, expected.info);
        ASSERT_EQ(outcome.status, StatusSuccess);
        const size_t bytesPerRow = expected.info.plane[0].bytesPerRow;
        ASSERT_EQ(outcome.rows.size(), expected.rows.size() * bytesPerRow);
        for (size_t y = 0; y < expected.rows.size(); ++y) {
            const std::vector<uint8_t> ours(outcome.rows.begin() + y * bytesPerRow,
                                            outcome.rows.begin() + (y + 1) * bytesPerRow);
            ASSERT_EQ(ours, expected.rows[y]) << "row " << y;
        }
    }

    // Writes with libtiff, checks that libtiff reads back what it was given,
    // then compares the decoder with libtiff.
    void RoundTrip(uint32_t width, uint32_t height, uint32_t rowsPerStrip, bool bigEndian, uint32_t seed) {
        SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(rowsPerStrip) + " rows per strip, " +
                     (bigEndian ? "big" : "little") + "-endian");
        const Rows rows = MakeImage(width, height, seed);
        const std::string path = dir_.File("libtiff.tif");
        WriteWithLibtiff(path, width, rows, rowsPerStrip, bigEndian);
        ExpectSameAsLibtiff(path);
    }
};

TEST_F(LibtiffConformance, NarrowWidths) {
    std::vector<uint32_t> widths;
    for (uint32_t w = 1; w <= 40; ++w) widths.push_back(w);
    for (uint32_t m = 48; m <= 72; m += 8)
        for (uint32_t w = m - 1; w <= m + 1; ++w) widths.push_back(w);
    for (uint32_t w : widths) {
        RoundTrip(w, 12, 12, false, w);
        RoundTrip(w, 12, 5, true, w + 1000);
    }
}

// Rows longer than 2560 pixels need chains of make-up codes and the
// extended codes.
TEST_F(LibtiffConformance, WideRowsWithMakeupChains) {
    for (uint32_t w : {1728u, 2560u, 2561u, 2623u, 2624u, 5120u, 9999u, 40000u, 65535u}) {
        RoundTrip(w, 10, 10, false, w);
        RoundTrip(w, 10, 1, true, w + 1);
    }
}

// Images whose stream is many windows long, in one strip and in many.
TEST_F(LibtiffConformance, LongStreamsInOneStripAndMany) {
    for (uint32_t rowsPerStrip : {1u, 7u, 64u, 600u}) {
        RoundTrip(1728, 600, rowsPerStrip, false, rowsPerStrip);
        RoundTrip(1728, 600, rowsPerStrip, true, rowsPerStrip + 1);
    }
}

TEST_F(LibtiffConformance, RealFaxPage) { ExpectSameAsLibtiff(testsupport::SharedPath("corpus/1pagefax.tif")); }

TEST_F(LibtiffConformance, BenchPages) {
    for (const char* page :
         {"bench/form-a4-mh.tif", "bench/form-a4-mh-1strip-le.tif", "bench/photo-dither-fine-mh.tif"}) {
        SCOPED_TRACE(page);
        ExpectSameAsLibtiff(testsupport::SharedPath(page));
    }
}

}  // namespace
