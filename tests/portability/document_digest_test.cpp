// Written documents do not depend on the byte order or the word size of the
// machine that writes them: every field is put byte by byte.  Each input is
// built here, imported in-process, and the document's CRC-32 and size are
// compared with those of the same import on x86-64 (little-endian).  A
// change to the document format changes the digests on every machine alike;
// run this test on x86-64 to get the new ones (the failure message shows
// them).
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "import/import_tiff.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "velmora/convert/crc32.h"
#include "velmora/velmora.h"

namespace {

using testsupport::ByteOrder;
using testsupport::TiffBuilder;
using namespace testsupport;  // tag names

using Bytes = std::vector<uint8_t>;
using ByteOrder::Big;
using ByteOrder::Little;

// 16 colours, each component a different 16-bit value, so that a colour
// table read in the wrong order or with its bytes swapped shows.
std::vector<uint16_t> ColourMap16() {
    std::vector<uint16_t> map(48);
    for (uint16_t i = 0; i < 16; ++i) {
        map[i] = static_cast<uint16_t>(0x1000 * i + 0x0123);          // red
        map[16 + i] = static_cast<uint16_t>(0xFFFF - 0x0F0F * i);     // green
        map[32 + i] = static_cast<uint16_t>((i * 0x3579u) & 0xFFFF);  // blue
    }
    return map;
}

Bytes Rgb8(ByteOrder order) {  // 3 x 2: rows of 9 bytes, padded in the document
    TiffBuilder b(order);
    b.Short(TagImageWidth, {3}).Short(TagImageLength, {2}).Short(TagBitsPerSample, {8, 8, 8});
    b.Short(TagPhotometric, {2}).Short(TagSamplesPerPixel, {3}).StripOffsetsToData();
    b.Data({255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90});
    return b.Build();
}

Bytes Grey8(ByteOrder order) {  // 5 x 3, black is zero
    TiffBuilder b(order);
    b.Short(TagImageWidth, {5}).Short(TagImageLength, {3}).Short(TagBitsPerSample, {8});
    b.Short(TagPhotometric, {1}).StripOffsetsToData();
    Bytes data;
    for (uint8_t i = 0; i < 15; ++i) data.push_back(static_cast<uint8_t>(i * 17));
    b.Data(data);
    return b.Build();
}

Bytes Bilevel(ByteOrder order) {  // 10 x 3: 2 bytes a row, 6 bits of padding
    TiffBuilder b(order);
    b.Short(TagImageWidth, {10}).Short(TagImageLength, {3}).Short(TagBitsPerSample, {1});
    b.Short(TagPhotometric, {0}).StripOffsetsToData();
    b.Data({0xA5, 0x40, 0x0F, 0xC0, 0xFF, 0x00});
    return b.Build();
}

Bytes Palette4(ByteOrder order) {  // 5 x 2, the colour map in the file's byte order
    TiffBuilder b(order);
    b.Short(TagImageWidth, {5}).Short(TagImageLength, {2}).Short(TagBitsPerSample, {4});
    b.Short(TagPhotometric, {3}).StripOffsetsToData().ColorMap(ColourMap16());
    b.Data({0x01, 0x23, 0x40, 0xFE, 0xDC, 0xB0});
    return b.Build();
}

// Compression 2 (TIFF 6.0 section 10, the codes of ITU-T T.4), 8 x 4, each
// row starting on a byte:
//   8 white                 10011            -> 0x98
//   4 white, 4 black        1011 011         -> 0xB6
//   0 white, 8 black        00110101 000101  -> 0x35 0x14
//   2 white, 3 black, 3 w.  0111 10 1000     -> 0x7A 0x00
Bytes ModifiedHuffman(ByteOrder order) {
    TiffBuilder b(order);
    b.Short(TagImageWidth, {8}).Short(TagImageLength, {4}).Short(TagBitsPerSample, {1});
    b.Short(TagCompression, {2}).Short(TagPhotometric, {0}).StripOffsetsToData();
    b.Data({0x98, 0xB6, 0x35, 0x14, 0x7A, 0x00});
    return b.Build();
}

struct DigestCase {
    const char* name;
    std::vector<Bytes> inputs;  // imported in turn into one document
    uint32_t size;              // of the document
    uint32_t crc32;
};

void PrintTo(const DigestCase& c, std::ostream* out) { *out << c.name; }

class DocumentDigest : public ::testing::TestWithParam<DigestCase> {
protected:
    void SetUp() override {
        VelmoraClearFault();
        VelmoraSetStatusRoutine(nullptr);
    }
    TempDir dir_;
};

TEST_P(DocumentDigest, MatchesTheDocumentWrittenOnX86) {
    const DigestCase& c = GetParam();
    const std::string document = dir_.File("out.doc");
    uintptr_t flags = ImportFlagNewFile;
    for (size_t i = 0; i < c.inputs.size(); ++i) {
        const std::string source = dir_.File("in" + std::to_string(i) + ".tif");
        WriteFile(source, c.inputs[i]);
        ASSERT_EQ(ImportTIFF(document.c_str(), flags, nullptr, 0, source.c_str()), 0) << "input " << i;
        flags = 0;  // the next input is appended
    }
    const Bytes written = ReadFile(document);
    const uint32_t crc = velmora::convert::Crc32(written);
    EXPECT_EQ(written.size(), c.size);
    EXPECT_EQ(crc, c.crc32) << std::hex << "written: size " << std::dec << written.size() << ", CRC-32 0x" << std::hex
                            << crc;
}

// Digests of the documents that x86-64 writes.
const DigestCase kCases[] = {
    {"rgb8_little", {Rgb8(Little)}, 124, 0xB37F8D7F},
    {"rgb8_big", {Rgb8(Big)}, 124, 0xB37F8D7F},
    {"grey8_big", {Grey8(Big)}, 902, 0xA1B003D0},
    {"bilevel_little", {Bilevel(Little)}, 130, 0x41AAD8E0},
    {"palette4_little", {Palette4(Little)}, 176, 0x8C36E4B5},
    {"palette4_big", {Palette4(Big)}, 176, 0x8C36E4B5},
    {"compression2_little", {ModifiedHuffman(Little)}, 128, 0x188BC3F3},
    {"compression2_big", {ModifiedHuffman(Big)}, 128, 0x188BC3F3},
    {"appended", {Grey8(Little), Palette4(Big), ModifiedHuffman(Little)}, 1202, 0x0B860064},
};

INSTANTIATE_TEST_SUITE_P(Inputs, DocumentDigest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
