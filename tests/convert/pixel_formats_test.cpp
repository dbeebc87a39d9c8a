/*
 * Checks the pixel conversion from layout choice to converted rows. The Image helper describes a
 * source, ChooseLayout turns that into a PixelLayout or refuses it, and the table and row
 * functions then work from the layout alone, so the tests go through ChooseLayout first. Expected
 * bytes are written out by hand or computed by a simple formula in the test. The row kernels in
 * detail are also called directly, so that each build variant is held to the same answer. Buffers
 * are filled with 0xEE beforehand, which makes bytes that were skipped or wrongly written show up.
 */
#include "velmora/convert/pixel_formats.h"

#include <gtest/gtest.h>

#include <vector>

#include "velmora/convert/row_kernels.h"
#include "velmora/velmora.h"

namespace velmora::convert {
namespace {

// The defaults describe an image without a colour table. Height is fixed at 2 because the layout
// sizes checked here are per row, and the conversion functions are handed their row count
// separately.
SourceImage Image(uint16_t width, uint16_t planes, uint16_t bits, uint16_t samples, uint16_t photometric,
                  uint16_t colorCount = 0, bool table = false) {
    SourceImage image;
    image.width = width;
    image.height = 2;
    image.planes = planes;
    image.bitsPerPixel = bits;
    image.samplesPerPixel = samples;
    image.photometric = photometric;
    image.colorCount = colorCount;
    image.tableHandedIn = table;
    return image;
}

// ---- Which layouts convert, and into what -------------------------------

struct AcceptCase {
    const char* name;
    SourceImage image;
    PixelFormat format;
    ColorTableKind table;
    // Follows the bits of the first sample, not of the pixel: 8 bits shared by 2 samples leave 4
    // bits, so 16 colours. RGB output has no table and expects 0.
    uint16_t colorCount;
    // Bytes in one row of one plane, rounded up to a whole byte. Nine 1-bit pixels take 2 bytes,
    // and the planar case expects 2 as well, not 6 for its three planes.
    uint32_t sourceRowBytes;
    // Bilevel rows keep their packed size, indexed rows take one byte per pixel and RGB rows two.
    // There is no padding to a wider boundary: 3 RGB pixels expect 6 bytes.
    uint32_t outputRowBytes;
};

class AcceptedLayout : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(AcceptedLayout, ChoosesFormatTableAndRowSizes) {
    const AcceptCase& c = GetParam();
    PixelLayout layout;
    // A refusal leaves the layout unfilled, so the test stops here instead of comparing
    // meaningless fields.
    ASSERT_EQ(ChooseLayout(c.image, &layout), 0);
    EXPECT_EQ(layout.format, c.format);
    EXPECT_EQ(layout.table, c.table);
    EXPECT_EQ(layout.colorCount, c.colorCount);
    EXPECT_EQ(layout.sourceRowBytes, c.sourceRowBytes);
    EXPECT_EQ(layout.outputRowBytes, c.outputRowBytes);
}

// The lambda at the end turns each case's name into part of the test name, so names must be unique
// within the suite and made of letters and digits. Its argument is GoogleTest's wrapper, whose
// param member is the AcceptCase, hence param.param.
INSTANTIATE_TEST_SUITE_P(
    Layouts, AcceptedLayout,
    ::testing::Values(
        AcceptCase{"Bilevel", Image(9, 1, 1, 1, 1), PixelFormat::Bilevel, ColorTableKind::Bilevel, 2, 2, 2},
        AcceptCase{"BilevelPhotometric2", Image(8, 1, 1, 1, 2), PixelFormat::Bilevel, ColorTableKind::Bilevel, 2, 1, 1},
        AcceptCase{"Grey2", Image(5, 1, 2, 1, 1), PixelFormat::Index8FromPacked, ColorTableKind::GreyRamp, 4, 2, 5},
        AcceptCase{"Grey4", Image(3, 1, 4, 1, 0), PixelFormat::Index8FromPacked, ColorTableKind::GreyRamp, 16, 2, 3},
        AcceptCase{"Grey8", Image(3, 1, 8, 1, 1), PixelFormat::Index8Copy, ColorTableKind::GreyRamp, 256, 3, 3},
        AcceptCase{"GreyAlpha8", Image(3, 1, 8, 2, 1), PixelFormat::Index8FromPacked, ColorTableKind::GreyRamp, 16, 3,
                   3},
        AcceptCase{"FourOneBitSamples", Image(3, 1, 4, 4, 1), PixelFormat::Index8FromPacked, ColorTableKind::GreyRamp,
                   2, 2, 3},
        AcceptCase{"Palette16", Image(3, 1, 4, 1, 2, 16, true), PixelFormat::Index8FromPacked, ColorTableKind::HandedIn,
                   16, 2, 3},
        AcceptCase{"Palette256", Image(3, 1, 8, 1, 2, 256, true), PixelFormat::Index8Copy, ColorTableKind::HandedIn,
                   256, 3, 3},
        AcceptCase{"RgbChunky", Image(3, 1, 24, 3, 2), PixelFormat::Rgb555Chunky, ColorTableKind::None, 0, 9, 6},
        AcceptCase{"RgbPlanar", Image(9, 3, 1, 3, 2), PixelFormat::Rgb555Planar, ColorTableKind::None, 0, 2, 18},
        AcceptCase{"WidthZero", Image(0, 1, 1, 1, 1), PixelFormat::Bilevel, ColorTableKind::Bilevel, 2, 0, 0}),
    [](const auto& param) { return std::string(param.param.name); });

// Needs no expected values, since every refusal gives the same result code.
struct RefuseCase {
    const char* name;
    SourceImage image;
};

class RefusedLayout : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(RefusedLayout, CannotConvertAndLeavesTheLayoutAlone) {
    PixelLayout layout;
    // An arbitrary marker: if ChooseLayout wrote its row size before finding out that it must
    // refuse, this value would be gone.
    layout.outputRowBytes = 12345;
    EXPECT_EQ(ChooseLayout(GetParam().image, &layout), VelmoraCannotConvert);
    EXPECT_EQ(layout.outputRowBytes, 12345u);
}

// Sample counts must divide the pixel's bits: 8 bits by 3 samples leaves a remainder, and 2 bits
// by 4 samples leaves less than a bit each. The two mismatched tables swap the pairs that
// AcceptedLayout takes, which are 16 colours with 4 bits and 256 with 8. A table and its count
// must also come together, so each is tried without the other.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RefusedLayout,
    ::testing::Values(RefuseCase{"ZeroBitsPerPixel", Image(8, 1, 0, 1, 2)},
                      RefuseCase{"OneBitThreeSamplesChunky", Image(8, 1, 1, 3, 2)},
                      RefuseCase{"TwoPlanesOneBit", Image(8, 2, 1, 2, 2)},
                      RefuseCase{"ThreePlanesEightBits", Image(8, 3, 8, 3, 2)},
                      RefuseCase{"ZeroPlanes", Image(8, 0, 24, 3, 2)}, RefuseCase{"Grey16", Image(8, 1, 16, 1, 1)},
                      RefuseCase{"Grey6", Image(8, 1, 6, 1, 1)}, RefuseCase{"SamplesDoNotDivide", Image(8, 1, 8, 3, 1)},
                      RefuseCase{"MoreSamplesThanBits", Image(8, 1, 2, 4, 1)},
                      RefuseCase{"ZeroSamples", Image(8, 1, 8, 0, 1)},
                      RefuseCase{"Rgb24OneSample", Image(8, 1, 24, 1, 2)}, RefuseCase{"Rgb32", Image(8, 1, 32, 4, 2)},
                      RefuseCase{"CountWithoutTable", Image(8, 1, 8, 1, 2, 256, false)},
                      RefuseCase{"TableWithoutCount", Image(8, 1, 8, 1, 2, 0, true)},
                      RefuseCase{"Table16With8Bits", Image(8, 1, 8, 1, 2, 16, true)},
                      RefuseCase{"Table256With4Bits", Image(8, 1, 4, 1, 2, 256, true)},
                      RefuseCase{"TableWithTwoSamples", Image(8, 1, 8, 2, 2, 256, true)},
                      RefuseCase{"TableWithBilevel", Image(8, 1, 1, 1, 1, 2, true)},
                      RefuseCase{"TableWithRgb", Image(8, 1, 24, 3, 2, 256, true)}),
    [](const auto& param) { return std::string(param.param.name); });

// ---- Colour tables --------------------------------------------------------

std::vector<uint8_t> TableOf(const SourceImage& image) {
    PixelLayout layout;
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and do
    // not compile in a function that returns a vector.
    EXPECT_EQ(ChooseLayout(image, &layout), 0);
    // An entry that FillColorTable fails to write keeps 0xEE and spoils the comparison.
    std::vector<uint8_t> table(CreatedTableBytes(layout), 0xEE);
    FillColorTable(layout, table);
    return table;
}

// Repeats each level for the three channels, so {0, 255} becomes 0, 0, 0, 255, 255, 255. Comparing
// whole vectors checks the table's length too.
std::vector<uint8_t> Grey(std::initializer_list<uint8_t> levels) {
    std::vector<uint8_t> table;
    for (uint8_t v : levels) table.insert(table.end(), {v, v, v});
    return table;
}

TEST(ColorTable, BilevelSaysWhatZeroAndOneAre) {
    EXPECT_EQ(TableOf(Image(8, 1, 1, 1, 1)), Grey({0, 255}));  // BlackIsZero
    EXPECT_EQ(TableOf(Image(8, 1, 1, 1, 0)), Grey({255, 0}));  // WhiteIsZero
    EXPECT_EQ(TableOf(Image(8, 1, 1, 1, 2)), Grey({0, 255}));  // any other: as BlackIsZero
    EXPECT_EQ(TableOf(Image(8, 1, 1, 1, 5)), Grey({0, 255}));
    EXPECT_EQ(TableOf(Image(8, 1, 1, 1, 255)), Grey({0, 255}));
}

// Four levels are 255 / 3 = 85 apart. Photometric 5 reverses the ramp here, while a bilevel table
// with the same value is not reversed, so the two rules must stay separate.
TEST(ColorTable, GreyRampsRunDarkToLightUnlessZeroIsLight) {
    EXPECT_EQ(TableOf(Image(8, 1, 2, 1, 1)), Grey({0, 85, 170, 255}));
    EXPECT_EQ(TableOf(Image(8, 1, 2, 1, 0)), Grey({255, 170, 85, 0}));
    EXPECT_EQ(TableOf(Image(8, 1, 2, 1, 5)), Grey({255, 170, 85, 0}));
    EXPECT_EQ(TableOf(Image(8, 1, 2, 1, 4)), Grey({0, 85, 170, 255}));  // a mask: not reversed

    const std::vector<uint8_t> grey4 = TableOf(Image(8, 1, 4, 1, 1));
    // 16 entries of 3 bytes. The size is asserted because the loop below indexes the table without
    // checking.
    ASSERT_EQ(grey4.size(), 48u);
    // The step is 255 / 15 = 17, so entry 15 reaches exactly 255. Only the middle byte of each
    // entry is looked at.
    for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(grey4[k * 3 + 1], k * 17) << k;

    const std::vector<uint8_t> grey8 = TableOf(Image(8, 1, 8, 1, 0));
    ASSERT_EQ(grey8.size(), 768u);
    for (uint32_t k = 0; k < 256; ++k) EXPECT_EQ(grey8[k * 3 + 2], 255 - k) << k;
}

TEST(ColorTable, RampOfTheFirstSampleHasItsBitsNotThePixels) {
    // Grey plus alpha in 8 bits: 4-bit grey, a 16-entry ramp.
    const std::vector<uint8_t> table = TableOf(Image(8, 1, 8, 2, 1));
    ASSERT_EQ(table.size(), 48u);
    // The last of the 16 entries must be full white; a ramp scaled for 8-bit samples would have
    // only 15 here.
    EXPECT_EQ(table[15 * 3], 255);
}

TEST(ColorTable, NoneCreatedForRgbOrATableHandedIn) {
    PixelLayout layout;
    ASSERT_EQ(ChooseLayout(Image(8, 1, 24, 3, 2), &layout), 0);
    EXPECT_EQ(CreatedTableBytes(layout), 0u);
    ASSERT_EQ(ChooseLayout(Image(8, 1, 8, 1, 2, 256, true), &layout), 0);
    // The layout's colorCount is 256 here, just as for an 8-bit grey ramp, so the size must depend
    // on the kind of table and not on the count alone.
    EXPECT_EQ(CreatedTableBytes(layout), 0u);
}

// ---- Row conversion -------------------------------------------------------

std::vector<uint8_t> Convert(const SourceImage& image, uint32_t rows, const std::vector<uint8_t>& source) {
    PixelLayout layout;
    EXPECT_EQ(ChooseLayout(image, &layout), 0);
    // The band covers all planes: 2 rows of 10 pixels in three 1-bit planes are 3 * 2 * 2 = 12
    // bytes.
    EXPECT_EQ(SourceBandBytes(layout, rows), source.size());
    // Exactly as large as the rows need, with no spare bytes.
    std::vector<uint8_t> out(rows * layout.outputRowBytes, 0xEE);
    EXPECT_TRUE(ConvertRows(layout, source, rows, out));
    return out;
}

TEST(ConvertRows, BilevelRowsAreCopiedAsTheyAre) {
    const std::vector<uint8_t> source{0xA5, 0x80, 0x01, 0x7F};
    // Photometric 0 does not invert the bits; the reversed colour table carries that meaning. The
    // padding bits are copied too: the last byte, 0x7F, holds one pixel and seven pad bits.
    EXPECT_EQ(Convert(Image(9, 1, 1, 1, 0), 2, source), source);
}

TEST(ConvertRows, PackedSamplesWidenToOneIndexPerPixel) {
    // 2 bits, 5 pixels per row, rows padded to 2 bytes: 00 01 10 11 | 10 (pad bits 1).
    EXPECT_EQ(Convert(Image(5, 1, 2, 1, 1), 2, {0x1B, 0xBF, 0xE4, 0x3F}),
              (std::vector<uint8_t>{0, 1, 2, 3, 2, 3, 2, 1, 0, 0}));
    // 4 bits, 3 pixels, the low nibble of the last byte is padding.
    EXPECT_EQ(Convert(Image(3, 1, 4, 1, 1), 1, {0x12, 0x3F}), (std::vector<uint8_t>{1, 2, 3}));
    // With one 8-bit sample the byte already is the index.
    EXPECT_EQ(Convert(Image(3, 1, 8, 1, 1), 1, {0x00, 0x80, 0xFF}), (std::vector<uint8_t>{0x00, 0x80, 0xFF}));
}

// The index comes from the pixel's highest bits and the other samples are dropped. In the last
// case 0x87 splits into 1000 and 0111, giving 1 and 0 although the second pixel's other three
// samples are set.
TEST(ConvertRows, OnlyTheFirstSampleOfAPixelCounts) {
    // Grey plus alpha, 4 bits each: the high nibble is the index.
    EXPECT_EQ(Convert(Image(2, 1, 8, 2, 1), 1, {0xA5, 0x3C}), (std::vector<uint8_t>{0x0A, 0x03}));
    // Two 2-bit samples in 4 bits: 10|11 and 01|00.
    EXPECT_EQ(Convert(Image(2, 1, 4, 2, 1), 1, {0xB4}), (std::vector<uint8_t>{2, 1}));
    // Four 1-bit samples in 4 bits: the top bit of each nibble.
    EXPECT_EQ(Convert(Image(3, 1, 4, 4, 1), 1, {0x87, 0x80}), (std::vector<uint8_t>{1, 0, 1}));
}

TEST(ConvertRows, Rgb24KeepsTheHighFiveBitsOfEachChannel) {
    // The low three bits are cut off, not rounded: 0x1F gives 3, though 31 / 8 is nearly 4, and
    // 0x07 gives 0.
    const std::vector<uint8_t> source{255,  0,    0,    0,    255,  0,    0,   0,   255,  // red, green, blue
                                      0x08, 0x10, 0x1F, 0x07, 0x07, 0x07, 255, 255, 255};
    // 0x7C00, 0x03E0, 0x001F; 1<<10 | 2<<5 | 3 = 0x0443; 0; 0x7FFF; little-endian.
    EXPECT_EQ(Convert(Image(3, 1, 24, 3, 2), 2, source),
              (std::vector<uint8_t>{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x43, 0x04, 0x00, 0x00, 0xFF, 0x7F}));
}

TEST(ConvertRows, RgbPlanesSetFullChannelsAcrossByteBoundaries) {
    // 10 pixels, 2 rows; each plane's rows are 2 bytes, the planes one after the other.
    const std::vector<uint8_t> source{
        0x80, 0x40, 0x00, 0x00,  // red: row 0 pixels 0 and 9
        0x40, 0x40, 0x00, 0x00,  // green: row 0 pixels 1 and 9
        0x20, 0x40, 0xFF, 0xC0,  // blue: row 0 pixels 2 and 9, row 1 all
    };
    const std::vector<uint8_t> out = Convert(Image(10, 3, 1, 3, 2), 2, source);
    // A row of 10 pixels takes 20 bytes. Joining the two bytes by hand, low byte first, keeps the
    // check independent of the host's byte order.
    auto pixel = [&](uint32_t row, uint32_t x) { return out[row * 20 + x * 2] | out[row * 20 + x * 2 + 1] << 8; };
    EXPECT_EQ(pixel(0, 0), 0x7C00);
    EXPECT_EQ(pixel(0, 1), 0x03E0);
    EXPECT_EQ(pixel(0, 2), 0x001F);
    EXPECT_EQ(pixel(0, 3), 0);
    // Pixel 8 is the top bit of each plane's second byte and pixel 9 the next one, so 0x40 must
    // leave pixel 8 black.
    EXPECT_EQ(pixel(0, 8), 0);
    EXPECT_EQ(pixel(0, 9), 0x7FFF);
    // Finds its bits only if the planes are stepped over by whole bands: blue starts at byte 2 * 2
    // * 2 = 8, and its row 1 at byte 10.
    for (uint32_t x = 0; x < 10; ++x) EXPECT_EQ(pixel(1, x), 0x001F) << x;
}

// The first sampleBits bits of pixel x of a packed row, bit by bit.
uint8_t PackedIndex(const std::vector<uint8_t>& row, uint32_t x, uint32_t bitsPerPixel, uint32_t sampleBits) {
    uint32_t value = 0;
    for (uint32_t b = 0; b < sampleBits; ++b) {
        const uint32_t bit = x * bitsPerPixel + b;
        // Bit 0 of a row is the top bit of its first byte. For pixel 3 at 2 bits each, bits 6 and
        // 7 of 0x1B are both 1, which gives 3.
        value = value << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return static_cast<uint8_t>(value);
}

struct WidenWay {
    const char* name;
    // Takes the row, width, bits per pixel, bits of the first sample and output. The three numbers
    // share a type, so a swapped pair would still compile.
    void (*widen)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*);
};

// Every pixel depth and first-sample width the converter widens, at every
// width around the vector loop's step of 16 bytes (and a long row), in
// each way that this build has: each must give the bit-by-bit index of
// every pixel and write nothing past the row.
TEST(WidenRow, EachWayGivesEveryPixelsFirstSample) {
    std::vector<WidenWay> ways = {{"plain", detail::WidenRowPlain}};
#if VELMORA_WIDEN_SSE2
    ways.push_back({"SSE2", detail::WidenRowSse2});
#endif
    // 8 bits with an 8-bit sample is absent because ChooseLayout gives that layout the copying
    // format, with nothing to widen.
    const struct {
        uint32_t bitsPerPixel, sampleBits;
    } depths[] = {{2, 1}, {2, 2}, {4, 1}, {4, 2}, {4, 4}, {8, 1}, {8, 2}, {8, 4}};
    std::vector<uint32_t> widths;
    for (uint32_t w = 0; w <= 140; ++w) widths.push_back(w);
    widths.push_back(8001);
    for (const WidenWay& way : ways) {
        for (const auto& d : depths) {
            for (const uint32_t width : widths) {
                SCOPED_TRACE(::testing::Message() << way.name << ", " << d.bitsPerPixel << " bits, first sample "
                                                  << d.sampleBits << ", width " << width);
                // Rounded up to whole bytes, with none to spare: 5 pixels of 2 bits take 2 bytes.
                std::vector<uint8_t> row((width * d.bitsPerPixel + 7) / 8);
                // Without i >> 4 the pattern would repeat every 256 bytes; with it, the byte 256
                // further on differs by 16.
                for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 167 + 91 + (i >> 4));
                // The 16 extra bytes catch a vector store that runs past the row. Samples here
                // have at most 4 bits, so 0xEE can never be a valid index.
                std::vector<uint8_t> out(width + 16, 0xEE);
                way.widen(row.data(), width, d.bitsPerPixel, d.sampleBits, out.data());
                for (uint32_t x = 0; x < width; ++x) {
                    ASSERT_EQ(out[x], PackedIndex(row, x, d.bitsPerPixel, d.sampleBits)) << "pixel " << x;
                }
                for (uint32_t x = width; x < out.size(); ++x) ASSERT_EQ(out[x], 0xEE) << "past the row at " << x;
            }
        }
    }
}

// Each way this build has of the RGB row, at every width around the
// vector loop's step of 16 pixels and a long row, against the formula
// pixel by pixel; nothing written past the row.
TEST(Rgb24Row, EachWayKeepsTheHighFiveBitsOfEachChannel) {
    struct Way {
        const char* name;
        // The middle argument counts pixels, not bytes: each takes 3 bytes in and 2 out.
        void (*row)(const uint8_t*, size_t, uint8_t*);
    };
    std::vector<Way> ways = {{"plain", detail::Rgb24RowPlain}};
#if VELMORA_ROW_AVX2
    // Being compiled in is not enough: on a processor without AVX2 the kernel's instructions would
    // fault, so it joins the list only after the run-time check.
    if (detail::Avx2Available()) ways.push_back({"AVX2", detail::Rgb24RowAvx2});
#endif
    std::vector<size_t> widths;
    for (size_t w = 0; w <= 70; ++w) widths.push_back(w);
    widths.push_back(8001);
    for (const Way& way : ways) {
        for (const size_t width : widths) {
            SCOPED_TRACE(::testing::Message() << way.name << ", width " << width);
            std::vector<uint8_t> in(3 * width);
            for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 197 + 13 + (i >> 5));
            // 32 guard bytes are the output of 16 pixels, one whole vector step too many.
            std::vector<uint8_t> out(2 * width + 32, 0xEE);
            way.row(in.data(), width, out.data());
            for (size_t x = 0; x < width; ++x) {
                // The first pixel's bytes are 13, 210 and 151, which shift down to 1, 26 and 18
                // and combine to 1024 + 832 + 18 = 0x0752, stored as 0x52, 0x07.
                const uint32_t value = (in[3 * x] >> 3) << 10 | (in[3 * x + 1] >> 3) << 5 | in[3 * x + 2] >> 3;
                ASSERT_EQ(out[2 * x] | out[2 * x + 1] << 8, value) << "pixel " << x;
            }
            for (size_t i = 2 * width; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "past the row at " << i;
        }
    }
}

TEST(ConvertRows, RefusesSpansShorterThanTheRows) {
    PixelLayout layout;
    ASSERT_EQ(ChooseLayout(Image(4, 1, 24, 3, 2), &layout), 0);
    // Exactly what one row of 4 pixels needs, so each call below is a single byte short on one
    // side.
    std::vector<uint8_t> source(12), out(8, 0xEE);
    EXPECT_FALSE(ConvertRows(layout, std::span<const uint8_t>(source).first(11), 1, out));
    EXPECT_FALSE(ConvertRows(layout, source, 1, std::span<uint8_t>(out).first(7)));
    // Both refusals must come before anything is written; a partly converted row would show here.
    EXPECT_EQ(out, std::vector<uint8_t>(8, 0xEE));
}

TEST(SourceSize, CountsEveryPlaneOfEveryRow) {
    PixelLayout layout;
    ASSERT_EQ(ChooseLayout(Image(9, 3, 1, 3, 2), &layout), 0);
    // Nine 1-bit pixels make 2-byte rows, counted once for each of the three planes.
    EXPECT_EQ(SourceBytesNeeded(layout, 65535), 3ull * 65535 * 2);
    ASSERT_EQ(ChooseLayout(Image(65535, 1, 24, 3, 2), &layout), 0);
    // The product is 12884508675; 32-bit arithmetic would leave 4294574083, a plausible size that
    // is far too small.
    EXPECT_EQ(SourceBytesNeeded(layout, 65535), 65535ull * 65535 * 3);  // past 4 GiB, not wrapped
}

}  // namespace
}  // namespace velmora::convert
