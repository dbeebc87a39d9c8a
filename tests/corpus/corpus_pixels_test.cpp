// Real files imported through the module and rebuilt from the document:
// every pixel has the colour libtiff's decoding of the same file gives after
// the converter's documented conversion, and palettes keep the high byte of
// each colour-map value.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <random>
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

class CorpusPixels : public ::testing::TestWithParam<const char*> {};

// Imports source into a new document in dir and compares its one image with
// libtiff's reading; the import must release everything it used.
void ExpectImportMatchesLibtiff(const TempDir& dir, const std::string& source) {
    FilterModule filter;
    const std::string path = dir.File("out.vdoc");
    ASSERT_EQ(filter.Import(path, 1, source), 0);
    const document::Document doc = document::ReadDocumentFile(path);
    ASSERT_FALSE(doc.damage.has_value()) << doc.damage->message;
    ASSERT_EQ(doc.images.size(), 1u);
    corpus::ExpectImageMatches(doc, 0, source);
    EXPECT_EQ(VelmoraOpenFileCount(), 0u);
    EXPECT_EQ(VelmoraLiveBlockCount(), 0u);
    EXPECT_TRUE(dir.Entries("~tiff").empty());
}

TEST_P(CorpusPixels, MatchLibtiff) {
    TempDir dir;
    ExpectImportMatchesLibtiff(dir, testsupport::SharedPath(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Uncompressed, CorpusPixels,
                         ::testing::Values("corpus/oregon-small.tif", "corpus/rgb-3c-8b.tiff", "corpus/Classic.tif",
                                           "corpus/matthew2.tif", "corpus/minisblack-1c-8b.tiff",
                                           "corpus/miniswhite-1c-1b.tiff", "corpus/palette-1c-4b.tiff",
                                           "corpus/palette-1c-8b.tiff", "corpus/IndexColorPalette.tif"));
INSTANTIATE_TEST_SUITE_P(ModifiedHuffman, CorpusPixels,
                         ::testing::Values("corpus/1pagefax.tif", "bench/form-a4-mh.tif",
                                           "bench/form-a4-mh-1strip-le.tif", "bench/photo-dither-fine-mh.tif"));

// A compression-2 page whose expanded rows (4.8 MB) pass what the host keeps
// of a temporary file in memory, written by libtiff's encoder: rows of
// random runs, some of them long enough for make-up codes.
void WriteLargeModifiedHuffmanPage(const std::string& path, uint32_t width, uint32_t height) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    std::mt19937 random(2026);
    std::vector<uint8_t> row((width + 7) / 8);
    for (uint32_t y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        bool black = (random() & 1) != 0;
        for (uint32_t x = 0; x < width;) {
            const uint32_t run = 1 + random() % (random() % 8 == 0 ? 3000 : 40);
            for (uint32_t i = x; i < std::min(width, x + run); ++i) {
                if (black) row[i / 8] = static_cast<uint8_t>(row[i / 8] | (0x80u >> (i % 8)));
            }
            x += run;
            black = !black;
        }
        ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    }
    TIFFClose(tiff);
}

TEST(CorpusPixelsLarge, ModifiedHuffmanRowsPastTheTemporaryFileMemoryMatchLibtiff) {
    TempDir dir;
    const std::string source = dir.File("large-mh.tif");
    ASSERT_NO_FATAL_FAILURE(WriteLargeModifiedHuffmanPage(source, 6000, 6400));
    ASSERT_GT(6000u / 8 * 6400, uint32_t{VelmoraTempFileMemoryBytes});
    ExpectImportMatchesLibtiff(dir, source);
}

// Six files into one new document, then the same six appended to it: every
// import leaves the bytes before it unchanged, and every image, first or
// appended, has libtiff's pixels.
TEST(CorpusDocument, AppendingKeepsEarlierBytesAndEveryImage) {
    const char* files[] = {"corpus/oregon-small.tif", "corpus/rgb-3c-8b.tiff",        "corpus/Classic.tif",
                           "corpus/matthew2.tif",     "corpus/minisblack-1c-8b.tiff", "corpus/miniswhite-1c-1b.tiff"};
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
            if (!before.empty() && before.size() % 2 == 1) { EXPECT_EQ(after[before.size()], '?'); }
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
    for (size_t i = 0; i < imported; ++i) { corpus::ExpectImageMatches(doc, i, testsupport::SharedPath(files[i % 6])); }
}

}  // namespace
