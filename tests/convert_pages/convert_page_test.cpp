// Pages converted through the conversion library and imported by the
// unchanged filter: every pixel as libtiff's own decoding of the source
// page shows it (RGB within the document's 5 bits per channel; bilevel,
// grey and palette exactly), each page keeping its kind, and no temporary
// file left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/convert_pages/fixtures.h"
#include "tests/convert_pages/seen_page.h"
#include "tests/support/filter_module.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "tools/convert/tiff_convert.h"
#include "tools/document/document_reader.h"
#include "tools/document/image_pixels.h"

namespace {

using convertpages::Fixture;
using testsupport::TempDir;

// Serves both as what a test expects and as what WrittenKind finds in the converted file. As an
// expectation Unreadable means that the conversion must fail; as a finding it means that the
// written layout is none of the other four.
enum class Kind { Bilevel, Palette, Grey, Rgb, Unreadable };

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Bilevel: return "bilevel";
    case Kind::Palette: return "palette";
    case Kind::Grey: return "grey";
    case Kind::Rgb: return "RGB";
    case Kind::Unreadable: return "unreadable";
    }
    return "?";
}

// The order of the tests decides the answer. A palette page may have 1 or 8 bits per sample, so
// its photometric is looked at first, or it would pass for bilevel or grey; three samples come
// before the plain 8-bit test, as RGB and grey share that depth. A 4-bit palette page is Palette,
// a 4-bit grey one Unreadable.
Kind WrittenKind(const std::string& path) {
    const auto facts = convertpages::ReadWrittenFacts(path);
    if (facts.photometric == 3) return Kind::Palette;
    if (facts.samplesPerPixel == 3 && facts.bitsPerSample == 8) return Kind::Rgb;
    if (facts.bitsPerSample == 1) return Kind::Bilevel;
    if (facts.bitsPerSample == 8) return Kind::Grey;
    return Kind::Unreadable;
}

// The colour the document must show for libtiff's colour c.
std::array<uint8_t, 3> InDocument(const std::array<uint8_t, 3>& c, document::PixelFormat format) {
    // Other formats keep the full colour, so they must match exactly. For Rgb555 the low three
    // bits are dropped before widening: 200 and 207 both become 25 and are expected as the same
    // colour.
    if (format != document::PixelFormat::Rgb555) return c;
    return {document::Widen5(c[0] >> 3), document::Widen5(c[1] >> 3), document::Widen5(c[2] >> 3)};
}

// Where the expected pixels come from: the source page itself, or the page
// that a lossless rewrite was made from.
struct Reference {
    std::string path;
    uint32_t page;
};

// Converts page `page` of source, imports the result with the filter and
// compares every pixel with libtiff's decoding of the reference page.
void ExpectConvertsLikeLibtiff(const std::string& source, uint32_t page, Kind kind,
                               const std::optional<Reference>& reference = std::nullopt) {
    SCOPED_TRACE(source + " page " + std::to_string(page + 1));
    TempDir dir;
    const auto seen = reference ? convertpages::ReadSeenPage(reference->path, reference->page)
                                : convertpages::ReadSeenPage(source, page);
    char temp[4096];
    char message[1024];
    char warning[512];
    // Flags of 0 let a page through on which libtiff only warns; the warning then comes back in
    // its own buffer, apart from message.
    const int result =
        TiffConvertPageEx(source.c_str(), page, 0, temp, sizeof temp, warning, sizeof warning, message, sizeof message);
    // The two must agree on failure as well: no decoding by libtiff, an error from the conversion
    // that names the source file, and nothing in the directory. The branch returns here because
    // there is no page to compare.
    if (kind == Kind::Unreadable) {
        EXPECT_FALSE(seen.has_value()) << "libtiff decodes the page";
        EXPECT_NE(result, TIFF_CONVERT_OK);
        EXPECT_NE(std::string(message).find(source), std::string::npos) << message;
        EXPECT_TRUE(dir.Entries().empty());
        return;
    }
    // Fatal, since seen is dereferenced from here on. It leaves this helper alone, so a caller
    // looping over pages goes on with the next one.
    ASSERT_TRUE(seen.has_value()) << "libtiff cannot decode the page";
    ASSERT_EQ(result, TIFF_CONVERT_OK) << message;
    // Read directly, a page must bring back the very warning libtiff gave; a rewrite measured
    // against its source must convert without one.
    EXPECT_EQ(std::string(warning), reference ? std::string() : seen->warning) << "libtiff's warning";
    EXPECT_EQ(WrittenKind(temp), kind) << "expected " << KindName(kind);

    testsupport::FilterModule filter;
    const std::string doc = dir.File("out.vdoc");
    ASSERT_EQ(filter.Import(doc, 1, temp), 0) << "the filter refuses the converted page";
    // The kind check and the import above both read this file, so it can go only now. Removal has
    // to succeed and leave no tiffconvert entry in the directory.
    EXPECT_EQ(TiffConvertRemoveTemporary(temp), 0);
    EXPECT_EQ(dir.Entries("tiffconvert"), std::vector<std::string>{});

    const document::Document read = document::ReadDocumentFile(doc);
    ASSERT_FALSE(read.damage.has_value()) << read.damage->message;
    const document::RasterOutcome outcome = document::RebuildImage(read, 0);
    ASSERT_TRUE(outcome.raster.has_value()) << outcome.problem->message;
    const document::Raster& raster = *outcome.raster;
    // Fatal because the loops run to the expected size and would read outside a smaller raster.
    ASSERT_EQ(raster.width, seen->width);
    ASSERT_EQ(raster.height, seen->height);
    // Both loops stop at five differences, so a page that is wrong throughout gives a readable
    // report rather than a failure for every pixel.
    size_t mismatches = 0;
    for (uint32_t y = 0; y < seen->height && mismatches < 5; ++y) {
        for (uint32_t x = 0; x < seen->width && mismatches < 5; ++x) {
            const auto expected = InDocument(seen->At(x, y), raster.format);
            const auto actual = document::PixelRgb(raster, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
            if (expected == actual) continue;
            ++mismatches;
            ADD_FAILURE() << "pixel (" << x << "," << y << "): expected " << int(expected[0]) << "," << int(expected[1])
                          << "," << int(expected[2]) << " got " << int(actual[0]) << "," << int(actual[1]) << ","
                          << int(actual[2]);
        }
    }
}

// A test name from a file name: letters and digits, the rest as '_'.
std::string TestName(std::string name) {
    // GoogleTest takes only letters, digits and underscores in a parameter's name and wants each
    // name once per suite. The folder is dropped, so corpus/hopper_g4.tif becomes hopper_g4_tif,
    // and two files of one name in different folders would clash within an instantiation.
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

struct SharedFile {
    const char* path;  // under ../shared
    Kind kind;         // of every page
};

class SharedFiles : public ::testing::TestWithParam<SharedFile> {};

// Every page of the file, whether or not the filter takes it as it is.
TEST_P(SharedFiles, EveryPageConvertsLikeLibtiff) {
    const std::string source = testsupport::SharedPath(GetParam().path);
    // At least one round, so a file in which no page is counted is still tried instead of passing
    // with an empty loop.
    const uint32_t pages = std::max(1u, convertpages::PageCount(source));
    for (uint32_t page = 0; page < pages; ++page) ExpectConvertsLikeLibtiff(source, page, GetParam().kind);
}

// The kind is the one the conversion writes, not the source's own layout: the 16-bit and
// floating-point grey files come out as 8-bit Grey, and the CMYK file as Rgb. It holds for all
// pages of a file.
INSTANTIATE_TEST_SUITE_P(
    Corpus, SharedFiles,
    ::testing::Values(
        SharedFile{"corpus/16bit.cropped.tif", Kind::Grey}, SharedFile{"corpus/1pagefax.tif", Kind::Bilevel},
        SharedFile{"corpus/BigTIFF.tif", Kind::Rgb}, SharedFile{"corpus/Classic.tif", Kind::Rgb},
        SharedFile{"corpus/Imaging247.TIFF", Kind::Palette}, SharedFile{"corpus/Imaging265.tiff", Kind::Rgb},
        SharedFile{"corpus/IndexColorPalette.tif", Kind::Palette},
        SharedFile{"corpus/IndexColorPaletteTiled.tif", Kind::Palette},
        SharedFile{"corpus/Sample64BitFloatingPointPix451x337.tiff", Kind::Grey},
        SharedFile{"corpus/bad-interoperability.tiff", Kind::Bilevel},
        SharedFile{"corpus/bad-offsets-lengths.tiff", Kind::Bilevel}, SharedFile{"corpus/g4-multi.tiff", Kind::Bilevel},
        SharedFile{"corpus/hopper2R.tif", Kind::Grey}, SharedFile{"corpus/hopper_bigtiff.tif", Kind::Rgb},
        SharedFile{"corpus/hopper_g4.tif", Kind::Bilevel}, SharedFile{"corpus/hopper_jpg.tif", Kind::Rgb},
        SharedFile{"corpus/hopper_lzw.tif", Kind::Rgb}, SharedFile{"corpus/matthew2.tif", Kind::Grey},
        SharedFile{"corpus/minisblack-1c-16b.tiff", Kind::Grey}, SharedFile{"corpus/minisblack-1c-8b.tiff", Kind::Grey},
        SharedFile{"corpus/minisblack-2c-8b-alpha.tiff", Kind::Grey},
        SharedFile{"corpus/miniswhite-1c-1b.tiff", Kind::Bilevel}, SharedFile{"corpus/multipage.tiff", Kind::Palette},
        SharedFile{"corpus/no-compression-tag.tiff", Kind::Rgb},
        SharedFile{"corpus/oregon-small-CCITT-T.4-1D-fill.tiff", Kind::Bilevel},
        SharedFile{"corpus/oregon-small-CMYK.tiff", Kind::Rgb}, SharedFile{"corpus/oregon-small.tif", Kind::Rgb},
        SharedFile{"corpus/palette-1c-1b.tiff", Kind::Palette}, SharedFile{"corpus/palette-1c-4b.tiff", Kind::Palette},
        SharedFile{"corpus/palette-1c-8b.tiff", Kind::Palette}, SharedFile{"corpus/quad-lzw-compat.tiff", Kind::Rgb},
        SharedFile{"corpus/rgb-3c-16b.tiff", Kind::Rgb}, SharedFile{"corpus/rgb-3c-8b.tiff", Kind::Rgb},
        SharedFile{"corpus/test_ifd_loop_to_self.tif", Kind::Grey}, SharedFile{"corpus/test_two_ifds.tif", Kind::Grey},
        SharedFile{"corpus/testfax3_bug54_1dnoEOL.tif", Kind::Bilevel},
        SharedFile{"corpus/testfax4.tiff", Kind::Bilevel}, SharedFile{"corpus/tiff_adobe_deflate.tif", Kind::Rgb},
        SharedFile{"corpus/tiff_tiled_raw.tif", Kind::Rgb}),
    [](const ::testing::TestParamInfo<SharedFile>& p) { return TestName(p.param.path); });
INSTANTIATE_TEST_SUITE_P(Bench, SharedFiles,
                         ::testing::Values(SharedFile{"bench/form-a4-mh.tif", Kind::Bilevel},
                                           SharedFile{"bench/form-a4-mh-1strip-le.tif", Kind::Bilevel},
                                           SharedFile{"bench/photo-dither-fine-mh.tif", Kind::Bilevel}),
                         [](const ::testing::TestParamInfo<SharedFile>& p) { return TestName(p.param.path); });

// Files rewritten with libtiff's tiffcp: each compression it writes, tiles,
// bit order, BigTIFF and several pages.  A lossless rewrite must show the
// pixels libtiff shows for the page it was made from (which also keeps a
// decoding slip of libtiff's on the rewritten form out of the reference).
enum class Rewrite { Lossless, Lossy };

struct Rewritten {
    const char* name;
    const char* options;     // for tiffcp
    // Entries left out of a row are null and end the list. Each file must hold a single page,
    // since page n of the result is compared with page 0 of sources[n].
    const char* sources[3];  // under ../shared; several make several pages
    Kind kind;
    // Lossy makes the rewritten file its own reference, as the JPEG and SGI log rows need: their
    // pixels no longer equal the source's.
    Rewrite rewrite = Rewrite::Lossless;
};

class RewrittenFiles : public ::testing::TestWithParam<Rewritten> {};

TEST_P(RewrittenFiles, EveryPageConvertsLikeLibtiff) {
    const Rewritten& r = GetParam();
    TempDir work;
    const std::string made = work.File(std::string(r.name) + ".tif");
#ifdef _WIN32
    GTEST_SKIP() << "tiffcp (libtiff-tools) is a program of the build machine, which Windows cannot start";
#endif
    // The options go in without quotes, so the shell splits them at the spaces into separate
    // arguments. The paths get single quotes, which keep their spaces together, so no path may
    // contain a single quote itself.
    std::string command = std::string("tiffcp ") + r.options;
    uint32_t pages = 0;
    for (const char* source : r.sources) {
        if (source == nullptr) break;
        command += " '" + testsupport::SharedPath(source) + "'";
        ++pages;
    }
    command += " '" + made + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << " (tiffcp comes with libtiff-tools)";
    // Catches a source with several pages, which would shift every later page onto the wrong
    // reference.
    ASSERT_EQ(convertpages::PageCount(made), pages);
    for (uint32_t page = 0; page < pages; ++page) {
        // In pages-g4, page 1 is matched with page 0 of the second source, hopper_g4.tif. Without
        // a reference the helper decodes the rewritten page itself and also compares libtiff's
        // warning.
        const auto reference = r.rewrite == Rewrite::Lossless
                                   ? std::optional<Reference>(Reference{testsupport::SharedPath(r.sources[page]), 0})
                                   : std::nullopt;
        ExpectConvertsLikeLibtiff(made, page, r.kind, reference);
    }
}

// Tile sides given with -w and -l are multiples of 16, as TIFF requires. The row logl starts from
// a grey source yet expects Rgb, the kind the converted page has.
INSTANTIATE_TEST_SUITE_P(
    Tiffcp, RewrittenFiles,
    ::testing::Values(
        Rewritten{"lzw", "-c lzw", {"corpus/rgb-3c-8b.tiff"}, Kind::Rgb},
        Rewritten{"zip", "-c zip:p2", {"corpus/rgb-3c-8b.tiff"}, Kind::Rgb},
        Rewritten{"packbits", "-c packbits", {"corpus/minisblack-1c-8b.tiff"}, Kind::Grey},
        Rewritten{"jpeg", "-c jpeg -r 16", {"corpus/oregon-small.tif"}, Kind::Rgb, Rewrite::Lossy},
        Rewritten{"jpeg-ycbcr", "-c jpeg -r 16 -p contig", {"corpus/rgb-3c-8b.tiff"}, Kind::Rgb, Rewrite::Lossy},
        Rewritten{"jpeg-tiles", "-c jpeg -t", {"corpus/quad-lzw-compat.tiff"}, Kind::Rgb, Rewrite::Lossy},
        Rewritten{"g3", "-c g3", {"corpus/miniswhite-1c-1b.tiff"}, Kind::Bilevel},
        Rewritten{"g3-2d", "-c g3:2d:fill", {"corpus/1pagefax.tif"}, Kind::Bilevel},
        Rewritten{"g4", "-c g4", {"corpus/miniswhite-1c-1b.tiff"}, Kind::Bilevel},
        Rewritten{"g4-lsb", "-c g4 -f lsb2msb", {"corpus/hopper_g4.tif"}, Kind::Bilevel},
        Rewritten{"raw-lsb", "-c none -f lsb2msb", {"corpus/miniswhite-1c-1b.tiff"}, Kind::Bilevel},
        Rewritten{"tiles-rgb", "-c lzw -t -w 32 -l 48", {"corpus/oregon-small.tif"}, Kind::Rgb},
        Rewritten{"tiles-bilevel", "-c g4 -t -w 64 -l 64", {"corpus/testfax4.tiff"}, Kind::Bilevel},
        Rewritten{"tiles-palette", "-t -w 16 -l 16", {"corpus/palette-1c-4b.tiff"}, Kind::Palette},
        Rewritten{"tiles-grey16", "-c zip -t", {"corpus/minisblack-1c-16b.tiff"}, Kind::Grey},
        Rewritten{"tiles-rgb16", "-c lzw -t", {"corpus/rgb-3c-16b.tiff"}, Kind::Rgb},
        Rewritten{"tiles-cmyk", "-c lzw -t", {"corpus/oregon-small-CMYK.tiff"}, Kind::Rgb},
        Rewritten{"tiles-rgb-alpha", "-t", {"corpus/no-compression-tag.tiff"}, Kind::Rgb},
        Rewritten{"tiles-grey2", "-t", {"corpus/hopper2R.tif"}, Kind::Grey},
        Rewritten{"tiles-planar-rgb", "-t -p separate", {"corpus/rgb-3c-8b.tiff"}, Kind::Rgb},
        Rewritten{"tiles-grey-float", "-t", {"corpus/Sample64BitFloatingPointPix451x337.tiff"}, Kind::Grey},
        Rewritten{"bigtiff", "-8 -c lzw", {"corpus/palette-1c-8b.tiff"}, Kind::Palette},
        Rewritten{"logluv", "-c sgilog", {"corpus/rgb-3c-16b.tiff"}, Kind::Rgb, Rewrite::Lossy},
        Rewritten{"logl", "-c sgilog", {"corpus/minisblack-1c-16b.tiff"}, Kind::Rgb, Rewrite::Lossy},
        Rewritten{"planar-rgb-alpha", "-p separate", {"corpus/no-compression-tag.tiff"}, Kind::Rgb},
        Rewritten{"planar-rgb-alpha-lzw", "-p separate -c lzw", {"corpus/no-compression-tag.tiff"}, Kind::Rgb},
        Rewritten{"pages-g4",
                  "-c g4",
                  {"corpus/miniswhite-1c-1b.tiff", "corpus/hopper_g4.tif", "corpus/testfax4.tiff"},
                  Kind::Bilevel},
        Rewritten{"pages-rgb",
                  "-c lzw",
                  {"corpus/oregon-small.tif", "corpus/hopper_jpg.tif", "corpus/rgb-3c-16b.tiff"},
                  Kind::Rgb}),
    [](const ::testing::TestParamInfo<Rewritten>& p) { return TestName(p.param.name); });

// Pages written here for what the shared files lack.
struct Written {
    const char* name;
    Fixture fixture;
    // The TIFF Orientation value, 1 to 8. The stored rows are the same for each value, so just the
    // tag tells the reader how to turn or mirror them.
    uint16_t orientation;
    Kind kind;
};

class WrittenFiles : public ::testing::TestWithParam<Written> {};

TEST_P(WrittenFiles, ConvertLikeLibtiff) {
    TempDir work;
    const std::string made = work.File("page.tif");
    convertpages::WriteFixture(GetParam().fixture, made, GetParam().orientation);
    ExpectConvertsLikeLibtiff(made, 0, GetParam().kind);
}

// The Rgb fixture is 7 by 5 with red rising along x and green along y, in steps that survive 5
// bits per channel. A page turned or mirrored wrongly therefore shows in the pixel comparison.
INSTANTIATE_TEST_SUITE_P(
    Libtiff, WrittenFiles,
    ::testing::Values(
        Written{"rgb_top_left", Fixture::Rgb, 1, Kind::Rgb}, Written{"rgb_top_right", Fixture::Rgb, 2, Kind::Rgb},
        Written{"rgb_bottom_right", Fixture::Rgb, 3, Kind::Rgb}, Written{"rgb_bottom_left", Fixture::Rgb, 4, Kind::Rgb},
        Written{"rgb_left_top", Fixture::Rgb, 5, Kind::Rgb}, Written{"rgb_right_top", Fixture::Rgb, 6, Kind::Rgb},
        Written{"rgb_right_bottom", Fixture::Rgb, 7, Kind::Rgb}, Written{"rgb_left_bottom", Fixture::Rgb, 8, Kind::Rgb},
        Written{"bilevel_right_top", Fixture::Bilevel, 6, Kind::Bilevel},
        Written{"bilevel_bottom_right", Fixture::Bilevel, 3, Kind::Bilevel},
        Written{"unassociated_alpha", Fixture::RgbAlpha, 1, Kind::Rgb},
        Written{"signed_grey", Fixture::GreySigned, 1, Kind::Grey},
        Written{"signed_grey16", Fixture::GreySigned16, 1, Kind::Grey},
        Written{"fax_group3", Fixture::FaxGroup3, 1, Kind::Bilevel},
        Written{"fax_group4", Fixture::FaxGroup4, 1, Kind::Bilevel},
        Written{"float_grey", Fixture::GreyFloat, 1, Kind::Grey},
        Written{"modified_huffman_lsb", Fixture::ModifiedHuffmanLsb, 1, Kind::Bilevel},
        Written{"one_tall_strip", Fixture::TallGreyAlpha, 1, Kind::Grey},
        Written{"one_strip_read_by_rows", Fixture::TallGrey, 1, Kind::Grey}),
    [](const ::testing::TestParamInfo<Written>& p) { return TestName(p.param.name); });

// The rows of the page that converting page 1 of made writes, as stored;
// none when the conversion fails.
std::vector<std::vector<uint8_t>> ConvertedRows(const std::string& made) {
    std::vector<std::vector<uint8_t>> rows;
    char temp[4096];
    char message[1024];
    const int result = TiffConvertPage(made.c_str(), 0, temp, sizeof temp, message, sizeof message);
    EXPECT_EQ(result, TIFF_CONVERT_OK) << message;
    // ASSERT macros need a void function, so EXPECT records the failure and the return is written
    // out. The callers check the number of rows before they index them.
    if (result != TIFF_CONVERT_OK) return rows;
    if (TIFF* tif = TIFFOpen(temp, "r"); tif != nullptr) {
        uint32_t height = 0;
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        for (uint32_t y = 0; y < height; ++y) {
            // Whole bytes as packed in the file: a 13-pixel bilevel row has 2. For 8-bit grey the
            // byte index is also the pixel's x.
            rows.emplace_back(static_cast<size_t>(TIFFScanlineSize(tif)));
            EXPECT_EQ(TIFFReadScanline(tif, rows.back().data(), y, 0), 1);
        }
        TIFFClose(tif);
    }
    EXPECT_EQ(TiffConvertRemoveTemporary(temp), 0);
    return rows;
}

// Signed samples as the established readers show them: 8 bits by the
// stored byte (libtiff's RGBA reading and image editors alike), 16 bits
// mapped over the signed range (-32768 black, 32767 white).
TEST(SignedSamples, EightBitsByTheStoredByteSixteenOverTheRange) {
    TempDir work;
    struct Case {
        Fixture fixture;
        uint32_t x, y;
        uint8_t grey;
    };
    // The values follow from the formulas in fixtures.cpp. At (4,0) the 8-bit sample is 4 * 30 -
    // 128 = -8. At (4,1) the 16-bit index is 4 + 9 = 13, and 13 * 65535 / 26 is 32767 after
    // truncation, giving -1; that is 32767 steps above black out of 65535, or 127 of 255.
    const Case cases[] = {
        {Fixture::GreySigned, 0, 0, 0x80},    // -128, stored 0x80
        {Fixture::GreySigned, 4, 0, 0xF8},    // -8, stored 0xF8
        {Fixture::GreySigned, 5, 0, 0x16},    // 22
        {Fixture::GreySigned16, 0, 0, 0},     // -32768
        {Fixture::GreySigned16, 8, 2, 255},   // 32767
        {Fixture::GreySigned16, 4, 1, 0x7F},  // -1: just below the middle
    };
    for (const Case& c : cases) {
        const std::string made = work.File("signed.tif");
        convertpages::WriteFixture(c.fixture, made);
        const auto rows = ConvertedRows(made);
        ASSERT_GT(rows.size(), c.y);
        EXPECT_EQ(rows[c.y].at(c.x), c.grey) << "pixel " << c.x << "," << c.y;
    }
}

// Packed rows are copied as libtiff decodes them, bilevel and 4-bit palette
// alike; the bits past the width, which a file may fill with anything,
// come out 0, so that the converted page does not depend on them.
TEST(PackedRows, BitsPastTheWidthAreWrittenAsZero) {
    TempDir work;
    struct Case {
        uint16_t bits;
        uint16_t photometric;
        uint32_t width;
        uint8_t lastByte;  // of each converted row: the stored 0xFF less the bits past the width
    };
    // 13 bits fill 2 bytes with 3 bits over, so the last 0xFF must become 0xF8. Five 4-bit pixels
    // fill 20 bits of 3 bytes with 4 over, so it must become 0xF0.
    const Case cases[] = {{1, PHOTOMETRIC_MINISWHITE, 13, 0xF8}, {4, PHOTOMETRIC_PALETTE, 5, 0xF0}};
    for (const Case& c : cases) {
        const std::string made = work.File("padded.tif");
        TIFF* out = TIFFOpen(made.c_str(), "w");
        ASSERT_NE(out, nullptr);
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, c.width);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, 3u);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, c.bits);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, c.photometric);
        TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 2u);
        // One entry for each of the 16 values of a 4-bit sample; libtiff reads that many from each
        // pointer, so the vector must not be shorter.
        std::vector<uint16_t> map(16, 0xFFFF);
        if (c.photometric == PHOTOMETRIC_PALETTE) TIFFSetField(out, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
        // Rounded up to whole bytes: 13 bits give 2, 20 bits give 3. Filling all of them with 0xFF
        // sets the bits past the width as well, which is what the test needs.
        std::vector<uint8_t> row((c.width * c.bits + 7) / 8, 0xFF);
        for (uint32_t y = 0; y < 3; ++y) ASSERT_EQ(TIFFWriteScanline(out, row.data(), y, 0), 1);
        TIFFClose(out);

        const auto rows = ConvertedRows(made);
        ASSERT_EQ(rows.size(), 3u);
        for (const auto& converted : rows) {
            ASSERT_EQ(converted.size(), row.size());
            EXPECT_EQ(converted.back(), c.lastByte) << c.bits << " bits";
            EXPECT_TRUE(std::all_of(converted.begin(), converted.end() - 1, [](uint8_t b) { return b == 0xFF; }));
        }
    }
}

// Sets a SHORT or LONG field of the first directory that holds one value
// (ImageWidth, StripByteCounts), in either byte order.
void PatchField(const std::string& path, uint16_t tag, uint32_t value) {
    std::vector<uint8_t> bytes = testsupport::ReadFile(path);
    const bool big = bytes.at(0) == 'M';
    // Byte i of n is shifted by 8 * i when little-endian and by 8 * (n - 1 - i) when big-endian:
    // the bytes 00 A0 read as 160 in a file that starts with MM. at() throws rather than reading
    // past the end.
    const auto get = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint32_t{bytes.at(at + i)} << (8 * (big ? n - 1 - i : i));
        return v;
    };
    const auto put = [&](size_t at, int n, uint32_t v) {
        for (int i = 0; i < n; ++i) bytes.at(at + i) = static_cast<uint8_t>(v >> (8 * (big ? n - 1 - i : i)));
    };
    // Classic TIFF only: the first directory's offset stands in the 4 bytes at 4. The directory is
    // a 2-byte count of entries and then 12 bytes for each: tag, type, number of values, value.
    const uint32_t directory = get(4, 4);
    for (uint32_t i = 0, entries = get(directory, 2); i < entries; ++i) {
        const size_t entry = directory + 2 + 12 * size_t{i};
        if (get(entry, 2) != tag) continue;
        // A single SHORT or LONG is stored in the entry itself. With more values the field may
        // hold an offset instead, and patching it would point the reader elsewhere; for
        // StripByteCounts the fixture must therefore have one strip.
        ASSERT_EQ(get(entry + 4, 4), 1u) << "tag " << tag << " holds more than one value";
        // Type 3 is SHORT, whose value takes the first 2 bytes of the field in either byte order.
        // Writing 4 bytes would put a big-endian value in the unused half.
        if (get(entry + 2, 2) == 3)
            put(entry + 8, 2, value);
        else
            put(entry + 8, 4, value);
        testsupport::WriteFile(path, bytes);
        return;
    }
    FAIL() << "no tag " << tag << " in " << path;
}

uint32_t StripBytes(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    uint64_t* counts = nullptr;
    TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
    // The array belongs to libtiff and goes with the handle, so the count is copied out before
    // TIFFClose. The first entry covers the whole page, as the fax fixtures have one strip.
    const auto bytes = static_cast<uint32_t>(counts[0]);
    TIFFClose(tif);
    return bytes;
}

// Fax pages damaged as transmissions and scanners damage them: lines cut
// short of the page's width or running past it, data that ends early.
// Where libtiff only warns the page converts as libtiff decodes it and the
// first warning comes back (TIFF_CONVERT_STRICT refuses it instead);
// where libtiff reports an error the page is refused with it.
struct Damage {
    const char* name;
    Fixture fixture;
    uint16_t tag;           // ImageWidth or StripByteCounts
    uint32_t permille;      // of the undamaged value
    bool libtiffWarnsOnly;  // else it reports an error
    const char* said;       // in libtiff's first warning, or in the refusal
};

class DamagedFax : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedFax, ConvertsAsLibtiffDecodesOrIsRefused) {
    const Damage& d = GetParam();
    TempDir work;
    const std::string made = work.File("damaged.tif");
    convertpages::WriteFixture(d.fixture, made);
    // 160 is the width ShapeOf gives both fax fixtures and has to follow it if that changes.
    const uint32_t whole = d.tag == TIFFTAG_IMAGEWIDTH ? 160 : StripBytes(made);
    // Multiplied first, as permille / 1000 alone would truncate to 0 below 1000. A width of 950
    // permille is 152, so the coded lines run 8 pixels past it; 1100 gives 176, which leaves them
    // 16 short.
    PatchField(made, d.tag, whole * d.permille / 1000);
    const auto seen = convertpages::ReadSeenPage(made, 0);
    // Checked before the conversion is tried, so a libtiff that judges the damage differently is
    // reported as that and not as a fault of the conversion.
    ASSERT_EQ(seen.has_value(), d.libtiffWarnsOnly) << "libtiff's verdict on the damage changed";
    char temp[4096];
    char warning[512];
    char message[1024];
    if (!d.libtiffWarnsOnly) {
        EXPECT_EQ(
            TiffConvertPageEx(made.c_str(), 0, 0, temp, sizeof temp, warning, sizeof warning, message, sizeof message),
            TIFF_CONVERT_UNREADABLE);
        EXPECT_NE(std::string(message).find(d.said), std::string::npos) << message;
        EXPECT_EQ(work.Entries("tiffconvert"), std::vector<std::string>{});
        return;
    }
    EXPECT_NE(seen->warning.find(d.said), std::string::npos) << seen->warning;
    ExpectConvertsLikeLibtiff(made, 0, Kind::Bilevel);
    // The same page that just converted with flags 0 is refused under TIFF_CONVERT_STRICT. The
    // warning is still given back, and temp is left as an empty string, so there is no path to
    // remove.
    EXPECT_EQ(TiffConvertPageEx(made.c_str(), 0, TIFF_CONVERT_STRICT, temp, sizeof temp, warning, sizeof warning,
                                message, sizeof message),
              TIFF_CONVERT_WARNED);
    EXPECT_EQ(std::string(warning), seen->warning);
    EXPECT_NE(std::string(message).find("only with a warning"), std::string::npos) << message;
    EXPECT_EQ(temp[0], '\0');
}

// The same cut in width gives a warning in Group 3 and an error in Group 4. The text Premature EO
// matches both Premature EOL and Premature EOF. The names go to GoogleTest unchanged, so they may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Fax, DamagedFax,
    ::testing::Values(
        Damage{"g3_lines_past_the_width", Fixture::FaxGroup3, TIFFTAG_IMAGEWIDTH, 950, true, "Line length mismatch"},
        Damage{"g3_lines_short_of_the_width", Fixture::FaxGroup3, TIFFTAG_IMAGEWIDTH, 1100, true, "Premature EOL"},
        Damage{"g3_data_cut", Fixture::FaxGroup3, TIFFTAG_STRIPBYTECOUNTS, 500, true, "Premature EO"},
        Damage{"g4_data_cut", Fixture::FaxGroup4, TIFFTAG_STRIPBYTECOUNTS, 500, true, "Premature EO"},
        Damage{"g4_lines_past_the_width", Fixture::FaxGroup4, TIFFTAG_IMAGEWIDTH, 950, false, "Bad code word"}),
    [](const ::testing::TestParamInfo<Damage>& p) { return std::string(p.param.name); });

}  // namespace
