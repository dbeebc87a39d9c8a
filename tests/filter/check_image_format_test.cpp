// The acceptance rules, and the rules on the pixel data after them, as
// tables over image descriptions.
#include <gtest/gtest.h>

#include "base/filter_status.h"
#include "tiff/check_image_format.h"
#include "tiff/check_pixel_data.h"

namespace {

// One row of the outcome table: the description given to CheckImageFormat, then what must come
// back. Rows are filled in by position, so a new field belongs at the end with a default, as
// colorMapOffset has; otherwise the values of every row shift.
struct AcceptanceCase {
    const char* name;
    uint16_t compression;
    uint16_t photometric;
    uint16_t planeCount;
    uint16_t bitsPerPixel;
    uint16_t samplesPerPixel;
    uint16_t bitsPerSample;  // of plane 0
    Status status;
    // Compared only when status is 0; the zeros in refused rows are fillers.
    uint16_t photometricHandedOn;  // when accepted
    uint16_t paletteSize;
    // Any row that leaves this out has a colour map; the row "palette, no colour map" sets it to
    // 0.
    uint32_t colorMapOffset = 64;
};

// Many rows differ from an accepted neighbour in one respect, so a failure points at one rule.
// Accepted palettes are handed on as photometric 2 with 2^bits colours: 4 bits give 16, 8 bits
// give 256. The last two rows are also handed on as 2, although they come in as bilevel or grey,
// because their samples or bits per pixel do not fit a plain image of that kind. A plane count of
// 0 is accepted just as 1 is.
const AcceptanceCase kCases[] = {
    {"palette, LZW", 5, 3, 1, 8, 1, 8, StatusBadCompression, 0, 0},
    {"bilevel, JPEG", 7, 0, 1, 1, 1, 1, StatusBadCompression, 0, 0},
    {"RGB 3 planes, 1 bit", 1, 2, 3, 1, 3, 1, 0, 2, 0},
    {"RGB 3 planes, 8 bits", 1, 2, 3, 8, 3, 8, StatusUnsupportedFormat, 0, 0},
    {"RGB chunky 24", 1, 2, 1, 24, 3, 8, 0, 2, 0},
    {"RGB chunky 32", 1, 2, 1, 32, 4, 8, StatusUnsupportedFormat, 0, 0},
    {"RGB chunky 48", 1, 2, 1, 48, 3, 16, StatusUnsupportedFormat, 0, 0},
    {"RGB plane count 0, 24", 1, 2, 0, 24, 3, 8, 0, 2, 0},
    {"palette 4 bits", 1, 3, 1, 4, 1, 4, 0, 2, 16},
    {"palette 8 bits, compression 2", 2, 3, 1, 8, 1, 8, 0, 2, 256},
    {"palette 1 bit", 1, 3, 1, 1, 1, 1, StatusUnsupportedFormat, 0, 0},
    {"palette 2 bits", 1, 3, 1, 2, 1, 2, StatusUnsupportedFormat, 0, 0},
    {"palette, no colour map", 1, 3, 1, 8, 1, 8, StatusInvalidTIFF, 0, 0, 0},
    {"gray 8", 1, 1, 1, 8, 1, 8, 0, 1, 0},
    {"gray 16", 1, 1, 1, 16, 1, 16, StatusUnsupportedFormat, 0, 0},
    {"gray 3", 1, 1, 1, 3, 1, 3, StatusUnsupportedFormat, 0, 0},
    {"gray 6", 1, 1, 1, 6, 1, 6, StatusUnsupportedFormat, 0, 0},
    {"gray 2", 1, 1, 1, 2, 1, 2, 0, 1, 0},
    {"ink 8", 1, 5, 1, 8, 1, 8, 0, 5, 0},
    {"undefined 77, 4 bits", 1, 77, 1, 4, 1, 4, 0, 77, 0},
    {"white-is-zero bilevel", 2, 0, 1, 1, 1, 1, 0, 0, 0},
    {"white-is-zero 1 bit, 3 samples", 1, 0, 1, 1, 3, 1, 0, 2, 0},
    {"black-is-zero 0 bits, 8-bit samples", 1, 1, 1, 0, 1, 8, 0, 2, 0},
};

TEST(CheckImageFormatTest, DecidesByTheOutcomeTable) {
    for (const AcceptanceCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TIFFInfo info{};
        info.compression = c.compression;
        info.photometric = c.photometric;
        info.planeCount = c.planeCount;
        info.bitsPerPixel = c.bitsPerPixel;
        info.samplesPerPixel = c.samplesPerPixel;
        info.plane[0].bitsPerSample = c.bitsPerSample;
        info.colorMapOffset = c.colorMapOffset;
        info.width = 4;
        info.height = 2;
        // The start value 99 appears in no row, so the check below proves that the function sets
        // the size itself, to 0 for refused images and for those without a palette.
        uint16_t paletteSize = 99;
        EXPECT_EQ(CheckImageFormat(info, &paletteSize), c.status);
        EXPECT_EQ(paletteSize, c.paletteSize);
        // The photometric value is an output as well as an input: CheckImageFormat rewrites it in
        // info, so it is compared only after the call.
        if (c.status == 0) { EXPECT_EQ(info.photometric, c.photometricHandedOn); }
    }
}

// An uncompressed 8-bit grey image in one strip that every rule accepts,
// changed by one case at a time.
TIFFInfo Gray8() {
    TIFFInfo info{};
    info.compression = 1;
    info.photometric = 1;
    info.planeCount = 1;
    info.bitsPerPixel = 8;
    info.samplesPerPixel = 1;
    info.plane[0].bitsPerSample = 8;
    info.plane[0].bytesPerRow = 4;
    info.width = 4;
    info.height = 2;
    info.fillOrder = 1;
    info.stripOffsets = {4, 1, {0, 0, 0, 64}};
    // The largest value, far above the height of 2, so all the rows lie in the one strip.
    info.rowsPerStrip = 0xFFFFFFFF;
    return info;
}

// A SampleFormat entry of one SHORT, in the little-endian value field.
TIFFEntryValues SampleFormat(uint16_t format) { return {3, 1, {static_cast<uint8_t>(format), 0, 0, 0}}; }

TEST(CheckPixelDataTest, RefusesWhatTheLayoutRulesCannotSee) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each one edits
        // the description it is handed.
        void (*change)(TIFFInfo&);
        Status status;
    };
    // Each case breaks one rule or sits just inside it: width 0 with two rows is refused, but 0 x
    // 0 is accepted. FillOrder 2 passes at 8 bits and is refused at 4, 2 and 1 bits, and with
    // compression 2. Those cases set bitsPerPixel and bitsPerSample together to keep the
    // description consistent. The last two break two rules at once and fix the order: size first,
    // then missing strips, then sample format.
    const Case cases[] = {
        {"unchanged", [](TIFFInfo&) {}, 0},
        {"a dimension beyond 16 bits", [](TIFFInfo& i) { i.dimensionTooLarge = true; }, StatusBitmapTooBig},
        {"rows of no pixels", [](TIFFInfo& i) { i.width = 0; }, StatusInvalidTIFF},
        {"no rows, no pixels", [](TIFFInfo& i) { i.width = 0, i.height = 0; }, 0},
        {"no StripOffsets", [](TIFFInfo& i) { i.noStripOffsets = true; }, StatusUnsupportedElement},
        {"a row beyond 65535 bytes", [](TIFFInfo& i) { i.rowTooLong = true; }, StatusBitmapTooBig},
        {"unsigned samples, said so", [](TIFFInfo& i) { i.sampleFormat = SampleFormat(1); }, 0},
        {"signed samples", [](TIFFInfo& i) { i.sampleFormat = SampleFormat(2); }, StatusUnsupportedFormat},
        {"floating-point samples", [](TIFFInfo& i) { i.sampleFormat = SampleFormat(3); }, StatusUnsupportedFormat},
        {"undefined sample format, taken as unsigned", [](TIFFInfo& i) { i.sampleFormat = SampleFormat(4); }, 0},
        {"sample format 5", [](TIFFInfo& i) { i.sampleFormat = SampleFormat(5); }, StatusUnsupportedFormat},
        {"FillOrder 2, 8 bits", [](TIFFInfo& i) { i.fillOrder = 2; }, 0},
        {"FillOrder 2, 4-bit grey",
         [](TIFFInfo& i) { i.fillOrder = 2, i.bitsPerPixel = 4, i.plane[0].bitsPerSample = 4; },
         StatusUnsupportedFormat},
        {"FillOrder 2, 2-bit grey",
         [](TIFFInfo& i) { i.fillOrder = 2, i.bitsPerPixel = 2, i.plane[0].bitsPerSample = 2; },
         StatusUnsupportedFormat},
        {"FillOrder 2, bilevel", [](TIFFInfo& i) { i.fillOrder = 2, i.bitsPerPixel = 1, i.plane[0].bitsPerSample = 1; },
         StatusUnsupportedFormat},
        {"FillOrder 2, compression 2",
         [](TIFFInfo& i) { i.fillOrder = 2, i.compression = 2, i.bitsPerPixel = 1, i.plane[0].bitsPerSample = 1; },
         StatusUnsupportedFormat},
        {"FillOrder 1, compression 2",
         [](TIFFInfo& i) { i.compression = 2, i.bitsPerPixel = 1, i.plane[0].bitsPerSample = 1; }, 0},
        {"the size before the missing strips", [](TIFFInfo& i) { i.dimensionTooLarge = true, i.noStripOffsets = true; },
         StatusBitmapTooBig},
        {"the missing strips before the sample format",
         [](TIFFInfo& i) { i.noStripOffsets = true, i.sampleFormat = SampleFormat(2); }, StatusUnsupportedElement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh description for each case, so no change carries over to the next one.
        TIFFInfo info = Gray8();
        c.change(info);
        EXPECT_EQ(CheckPixelData(0, info), c.status);
    }
}

}  // namespace
