// The tools' table of TIFF codes against the values the standard documents
// give them, and each name for one value only (so that two codes never read
// alike in `info` or in the reason for a conversion).
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "tools/convert/tiff_codes.h"

namespace {

struct Code {
    uint16_t value;
    const char* name;
};

// TIFF 6.0.
static_assert(tiffcodes::ImageWidth == 256 && tiffcodes::ImageLength == 257 && tiffcodes::BitsPerSample == 258 &&
              tiffcodes::Compression == 259 && tiffcodes::PhotometricInterpretation == 262 &&
              tiffcodes::FillOrder == 266 && tiffcodes::StripOffsets == 273 && tiffcodes::SamplesPerPixel == 277 &&
              tiffcodes::PlanarConfiguration == 284 && tiffcodes::TileOffsets == 324);

// Compression values.
const Code DocumentedCompressions[] = {
    // TIFF 6.0.
    {1, "none"},
    {2, "CCITT Modified Huffman"},
    {3, "CCITT Group 3"},
    {4, "CCITT Group 4"},
    {5, "LZW"},
    {6, "old-style JPEG"},
    {32773, "PackBits"},
    // TIFF Technical Note 2.
    {7, "JPEG"},
    // Adobe's TIFF Technical Notes: Deflate as registered, and the code in
    // use before.
    {8, "Deflate"},
    {32946, "Deflate (old code)"},
    // SGI's LogLuv encoding for TIFF.
    {34676, "SGI LogLuv"},
    {34677, "SGI LogLuv 24-bit"},
};

// PhotometricInterpretation values.
const Code DocumentedPhotometrics[] = {
    // TIFF 6.0.
    {0, "WhiteIsZero"},
    {1, "BlackIsZero"},
    {2, "RGB"},
    {3, "palette color"},
    {4, "transparency mask"},
    {5, "separated (CMYK)"},
    {6, "YCbCr"},
    {8, "CIE L*a*b*"},
    // Adobe's TIFF Technical Notes; RFC 2301 (TIFF-FX).
    {9, "ICC L*a*b*"},
    {10, "ITU L*a*b*"},
    // SGI's LogLuv encoding for TIFF.
    {32844, "LogL"},
    {32845, "LogLuv"},
};

TEST(TiffCodes, NamesAreThoseOfTheStandardDocuments) {
    struct Case {
        const char* field;
        const char* (*name)(uint16_t);
        std::span<const Code> documented;
        uint16_t unregistered;
    };
    for (const Case& c : {Case{"Compression", tiffcodes::CompressionName, DocumentedCompressions, 9},
                          Case{"PhotometricInterpretation", tiffcodes::PhotometricName, DocumentedPhotometrics, 7}}) {
        for (const Code& code : c.documented) {
            SCOPED_TRACE(std::string(c.field) + " " + std::to_string(code.value));
            ASSERT_NE(c.name(code.value), nullptr);
            EXPECT_STREQ(c.name(code.value), code.name);
        }
        EXPECT_EQ(c.name(c.unregistered), nullptr) << c.field;
    }
}

TEST(TiffCodes, EachValueAndEachNameStandsOnce) {
    for (const auto table : {std::span<const tiffcodes::Named>(tiffcodes::CompressionNames),
                             std::span<const tiffcodes::Named>(tiffcodes::PhotometricNames)}) {
        std::set<uint16_t> values;
        std::set<std::string> names;
        for (const tiffcodes::Named& entry : table) {
            EXPECT_TRUE(values.insert(entry.value).second) << entry.value;
            EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        }
    }
}

}  // namespace
