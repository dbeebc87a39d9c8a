// Real files imported through the module and rebuilt from the document:
// every pixel has the colour libtiff's decoding of the same file gives after
// the converter's documented conversion, and palettes keep the high byte of
// each colour-map value.
#include <gtest/gtest.h>

#include <string>

#include "tests/corpus/libtiff_reference.h"
#include "tests/support/filter_module.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "tools/document/document_reader.h"
#include "tools/document/image_pixels.h"
#include "velmora/velmora.h"

namespace {

using testsupport::FilterModule;
using testsupport::TempDir;

// Compares image `index` of the document with libtiff's reading of source.
void ExpectImageMatches(const document::Document& doc, size_t index, const std::string& source) {
    const corpus::ReferenceImage ref = corpus::ReadWithLibtiff(source);
    const document::RasterOutcome outcome = document::RebuildImage(doc, index);
    ASSERT_TRUE(outcome.raster.has_value()) << outcome.problem->message;
    const document::Raster& raster = *outcome.raster;
    ASSERT_EQ(raster.width, ref.width);
    ASSERT_EQ(raster.height, ref.height);
    ASSERT_EQ(ref.rows.size(), ref.height);

    size_t mismatches = 0;
    for (uint32_t y = 0; y < ref.height && mismatches < 5; ++y) {
        for (uint32_t x = 0; x < ref.width && mismatches < 5; ++x) {
            const auto expected = corpus::ExpectedColour(ref, x, y);
            const auto actual = document::PixelRgb(raster, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
            if (expected != actual) {
                ++mismatches;
                ADD_FAILURE() << source << " pixel (" << x << "," << y << "): expected " << int(expected[0]) << ","
                              << int(expected[1]) << "," << int(expected[2]) << " got " << int(actual[0]) << ","
                              << int(actual[1]) << "," << int(actual[2]);
            }
        }
    }
    if (ref.photometric == 3) {
        // Indices as well as colours: the colour table is the file's palette.
        const size_t n = size_t{1} << ref.bitsPerSample;
        ASSERT_EQ(raster.palette.size(), 3 * n);
        for (size_t k = 0; k < n; ++k) {
            EXPECT_EQ(raster.palette[3 * k], ref.colorMap[k] >> 8) << "entry " << k;
            EXPECT_EQ(raster.palette[3 * k + 1], ref.colorMap[n + k] >> 8) << "entry " << k;
            EXPECT_EQ(raster.palette[3 * k + 2], ref.colorMap[2 * n + k] >> 8) << "entry " << k;
        }
        for (uint32_t y = 0; y < ref.height; ++y) {
            for (uint32_t x = 0; x < ref.width; ++x) {
                ASSERT_EQ(raster.pixels[y * raster.bytesPerRow + x], corpus::Sample(ref, x, y)) << x << "," << y;
            }
        }
    }
}

class CorpusPixels : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusPixels, MatchLibtiff) {
    TempDir dir;
    FilterModule filter;
    const std::string source = testsupport::SharedPath(GetParam());
    const std::string path = dir.File("out.vdoc");
    ASSERT_EQ(filter.Import(path, 1, source), 0);
    const document::Document doc = document::ReadDocumentFile(path);
    ASSERT_FALSE(doc.damage.has_value()) << doc.damage->message;
    ASSERT_EQ(doc.images.size(), 1u);
    ExpectImageMatches(doc, 0, source);
    EXPECT_EQ(VelmoraOpenFileCount(), 0u);
    EXPECT_EQ(VelmoraLiveBlockCount(), 0u);
    EXPECT_TRUE(dir.Entries("~tiff").empty());
}

INSTANTIATE_TEST_SUITE_P(Uncompressed, CorpusPixels,
                         ::testing::Values("corpus/oregon-small.tif", "corpus/rgb-3c-8b.tiff", "corpus/Classic.tif",
                                           "corpus/matthew2.tif", "corpus/minisblack-1c-8b.tiff",
                                           "corpus/miniswhite-1c-1b.tiff", "corpus/palette-1c-4b.tiff",
                                           "corpus/palette-1c-8b.tiff", "corpus/IndexColorPalette.tif"));
INSTANTIATE_TEST_SUITE_P(ModifiedHuffman, CorpusPixels,
                         ::testing::Values("corpus/1pagefax.tif", "bench/form-a4-mh.tif",
                                           "bench/form-a4-mh-1strip-le.tif", "bench/photo-dither-fine-mh.tif"));

// Six files into one new document, then the same six appended to it: every
// import leaves the bytes before it unchanged, and every image, first or
// appended, has libtiff's pixels.
TEST(CorpusDocument, AppendingKeepsEarlierBytesAndEveryImage) {
    const char* files[] = {"corpus/oregon-small.tif", "corpus/rgb-3c-8b.tiff", "corpus/Classic.tif",
                           "corpus/matthew2.tif", "corpus/minisblack-1c-8b.tiff", "corpus/miniswhite-1c-1b.tiff"};
    TempDir dir;
    FilterModule filter;
    const std::string path = dir.File("all.vdoc");
    std::vector<uint8_t> before;
    size_t imported = 0;
    for (int round = 0; round < 2; ++round) {
        for (const char* file : files) {
            const uintptr_t flags = imported == 0 ? 1 : 0;
            ASSERT_EQ(filter.Import(path, flags, testsupport::SharedPath(file)), 0) << file;
            ++imported;
            const std::vector<uint8_t> after = testsupport::ReadFile(path);
            ASSERT_GE(after.size(), before.size());
            ASSERT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << file << " changed earlier bytes";
            // The new image starts at an even offset, after a pad byte when the
            // document's size was odd.
            if (!before.empty() && before.size() % 2 == 1) {
                EXPECT_EQ(after[before.size()], '?');
            }
            before = after;
            ASSERT_EQ(VelmoraOpenFileCount(), 0u);
            ASSERT_EQ(VelmoraLiveBlockCount(), 0u);
        }
    }
    const document::Document doc = document::ReadDocumentFile(path);
    ASSERT_FALSE(doc.damage.has_value()) << doc.damage->message;
    ASSERT_EQ(doc.images.size(), imported);
    EXPECT_EQ(doc.bytes[0], 1);
    EXPECT_EQ(doc.bytes[1], 0);
    for (size_t i = 0; i < imported; ++i) {
        ExpectImageMatches(doc, i, testsupport::SharedPath(files[i % 6]));
    }
}

}  // namespace
