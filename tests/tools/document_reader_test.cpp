// The document reader on documents built byte by byte: good ones rebuild to
// their pixels; every kind of damage is a problem naming the record or band
// and its offset, never a crash or a read outside the bytes.
#include "tools/document/document_reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tests/tools/document_bytes.h"
#include "tools/document/crc32.h"
#include "tools/document/document_repair.h"
#include "tools/document/image_pixels.h"

namespace {

using document::Document;
using document::ParseDocument;
using document::PixelFormat;
using document::RebuildImage;
using testsupport::DocumentBytes;
using testsupport::HeaderFields;

TEST(Crc32, MatchesTheZlibCheckValue) {
    const std::string check = "123456789";
    EXPECT_EQ(document::Crc32({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
    EXPECT_EQ(document::Crc32({}), 0u);
}

// The CRC one bit at a time, straight from the polynomial: the reference the
// sliced tables must agree with.
uint32_t BitwiseCrc32(const std::vector<uint8_t>& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (const uint8_t b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// Every length around the eight-byte steps, whole and in two pieces split
// anywhere (the reader feeds bands in pieces), over bytes that reach every
// table entry.
TEST(Crc32, AgreesWithTheBitwiseCrcAtEveryLengthAndSplit) {
    std::vector<uint8_t> bytes(67);
    uint32_t x = 0x12345678u;
    for (auto& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    for (size_t length = 0; length <= bytes.size(); ++length) {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        const uint32_t expected = BitwiseCrc32(part);
        ASSERT_EQ(document::Crc32(part), expected) << "length " << length;
        for (size_t split = 0; split <= length; ++split) {
            const std::span<const uint8_t> all(part);
            ASSERT_EQ(document::Crc32Update(document::Crc32(all.first(split)), all.subspan(split)), expected)
                << "length " << length << ", split at " << split;
        }
    }
    std::vector<uint8_t> everyByte(256 * 9);
    for (size_t i = 0; i < everyByte.size(); ++i) everyByte[i] = static_cast<uint8_t>(i * 7 + i / 256);
    EXPECT_EQ(document::Crc32(everyByte), BitwiseCrc32(everyByte));
}

// 10 x 5 bilevel, 2 bytes per row, in bands of 2 rows (the last has 1).
std::vector<uint8_t> BilevelPixels() {
    std::vector<uint8_t> p;
    for (uint8_t y = 0; y < 5; ++y) {
        p.push_back(static_cast<uint8_t>(0xA5 ^ y));
        p.push_back(static_cast<uint8_t>(0xC0 & (y << 6)));
    }
    return p;
}

DocumentBytes BilevelDocument() {
    DocumentBytes doc;
    doc.Image({10, 5, 1, 1, 1, 0, 0, 0}, 2, BilevelPixels(), {0, 0, 0, 255, 255, 255}, 2);
    return doc;
}

// 3 x 3 indexed, one row per band: pixel records of 17 bytes, so every
// record after one of them needs a pad byte.
const std::vector<uint8_t> IndexedPixels = {0, 1, 2, 3, 2, 1, 0, 0, 3};
const std::vector<uint8_t> FourGreys = {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255};

DocumentBytes IndexedDocument() {
    DocumentBytes doc;
    doc.Image({3, 3, 8, 1, 8, 0, 0, 0}, 3, IndexedPixels, FourGreys, 1);
    return doc;
}

TEST(DocumentReader, ReadsRecordsAndTheirOffsets) {
    const Document doc = ParseDocument(BilevelDocument().Bytes());
    ASSERT_FALSE(doc.damage) << doc.damage->message;
    // graphic, header, 3 pixel records, colour table, directory
    ASSERT_EQ(doc.records.size(), 7u);
    EXPECT_EQ(doc.records[0].offset, 2u);
    EXPECT_EQ(doc.records[0].signature, 153);
    EXPECT_EQ(doc.records[1].offset, 30u);
    EXPECT_EQ(doc.records[2].offset, 68u);
    EXPECT_EQ(doc.records[2].length, 14u + 4u);
    ASSERT_EQ(doc.images.size(), 1u);
    const auto& image = doc.images[0];
    EXPECT_FALSE(image.problem) << image.problem->message;
    EXPECT_EQ(image.format, PixelFormat::Bilevel);
    EXPECT_EQ(image.header.width, 10);
    EXPECT_EQ(image.header.height, 5);
    ASSERT_EQ(image.bands.size(), 3u);
    EXPECT_EQ(image.bands[2].firstRow, 4);
    EXPECT_EQ(image.bands[2].rows, 1);
    for (const auto& band : image.bands) EXPECT_TRUE(band.CrcOk());
}

TEST(DocumentReader, RebuildsBilevelRowsTopToBottom) {
    const Document doc = ParseDocument(BilevelDocument().Bytes());
    const auto rebuilt = RebuildImage(doc, 0);
    ASSERT_TRUE(rebuilt.raster) << rebuilt.problem->message;
    EXPECT_EQ(rebuilt.raster->pixels, BilevelPixels());
    // Row 0 is A5: pixel 0 is 1 (white), pixel 1 is 0 (black).
    EXPECT_EQ(document::PixelRgb(*rebuilt.raster, 0, 0), (std::array<uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(document::PixelRgb(*rebuilt.raster, 1, 0), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST(DocumentReader, SkipsPadBytesBeforeOddOffsets) {
    DocumentBytes bytes = IndexedDocument();
    bytes.Image({3, 3, 8, 1, 8, 0, 0, 0}, 3, IndexedPixels, FourGreys, 1);
    const Document doc = ParseDocument(bytes.Bytes());
    ASSERT_FALSE(doc.damage) << doc.damage->message;
    ASSERT_EQ(doc.images.size(), 2u);
    for (const auto& r : doc.records) EXPECT_EQ(r.offset % 2, 0u) << r.offset;
    for (size_t i = 0; i < 2; ++i) {
        const auto rebuilt = RebuildImage(doc, i);
        ASSERT_TRUE(rebuilt.raster) << rebuilt.problem->message;
        EXPECT_EQ(rebuilt.raster->pixels, IndexedPixels);
        EXPECT_EQ(document::PixelRgb(*rebuilt.raster, 0, 1), (std::array<uint8_t, 3>{255, 255, 255}));
    }
}

TEST(DocumentReader, WidensRgb555ChannelsToEightBits) {
    // 0rrrrrgggggbbbbb: (31, 0, 16) and (1, 2, 3)
    const uint16_t a = (31 << 10) | (0 << 5) | 16, b = (1 << 10) | (2 << 5) | 3;
    const std::vector<uint8_t> pixels = {uint8_t(a), uint8_t(a >> 8), uint8_t(b), uint8_t(b >> 8)};
    DocumentBytes bytes;
    bytes.Image({2, 1, 16, 3, 5, 0, 0, 0}, 4, pixels, {}, 1);
    const auto rebuilt = RebuildImage(ParseDocument(bytes.Bytes()), 0);
    ASSERT_TRUE(rebuilt.raster) << rebuilt.problem->message;
    EXPECT_EQ(document::PixelRgb(*rebuilt.raster, 0, 0), (std::array<uint8_t, 3>{255, 0, 132}));
    EXPECT_EQ(document::PixelRgb(*rebuilt.raster, 1, 0), (std::array<uint8_t, 3>{8, 16, 24}));
}

TEST(DocumentReader, AcceptsAnEmptyDocumentAndAnImageWithoutPixels) {
    EXPECT_FALSE(ParseDocument({0x01, 0x00}).damage);
    DocumentBytes bytes;
    bytes.Image({0, 0, 16, 3, 5, 0, 0, 0}, 0, {}, {}, 1);
    const Document doc = ParseDocument(bytes.Bytes());
    ASSERT_EQ(doc.images.size(), 1u);
    EXPECT_FALSE(doc.images[0].problem) << doc.images[0].problem->message;
}

// ---- Damage ------------------------------------------------------------

enum class Where { Stream, Image, Rebuild };

struct DamageCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    Where where;
    std::string expected;  // part of the message, with the offset it names
};

void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Offsets in the bilevel document: graphic 2, header 30, pixel records 68,
// 86 and 104 (18, 18 and 16 bytes), colour table 120, directory 132.
const DamageCase DamageCases[] = {
    {"no leading word", [](auto& b) { b[0] = 0x02; }, Where::Stream, "leading word 01 00"},
    {"cut inside the last record", [](auto& b) { b.pop_back(); }, Where::Stream,
     "SecondaryTableRecord at offset 132 is truncated"},
    {"cut inside a record prefix", [](auto& b) { b.resize(120 + 4); }, Where::Stream,
     "truncated record prefix at offset 120"},
    {"length below the prefix", [](auto& b) { Set32(b, 86 + 2, 5); }, Where::Stream,
     "PixelRecord at offset 86 has length 5"},
    {"length far past the end", [](auto& b) { Set32(b, 86 + 2, 0xFFFFFFFF); }, Where::Stream,
     "PixelRecord at offset 86 is truncated"},
    {"odd offset without a pad byte",
     [](auto& b) {
         Set32(b, 104 + 2, 15);  // the last pixel record one byte shorter
         b.erase(b.begin() + 119);
     },
     Where::Stream, "odd offset 119 without the '?' pad byte"},
    {"ends after a pad byte",
     [](auto& b) {
         Set32(b, 86 + 2, 19);  // the second pixel record now ends at odd offset 105
         b.resize(106);
         b[105] = '?';
     },
     Where::Stream, "ends after the pad byte at offset 105"},
    {"header before any graphic record", [](auto& b) { b[2] = 149; }, Where::Stream,
     "BitmapHeaderRecord at offset 2 belongs to no image"},
    {"pixel bytes differ from the directory's CRC", [](auto& b) { b[86 + 14] ^= 0x10; }, Where::Image,
     "band 2 (PixelRecord at offset 86) is damaged"},
    {"directory names another offset", [](auto& b) { Set32(b, 132 + 6 + 24, 90); }, Where::Image,
     "SecondaryTableRecord at offset 132: entry 2 says offset 90"},
    {"rows do not cover the image", [](auto& b) { b[30 + 24] = 6; }, Where::Image, "cover 5 rows but the image has 6"},
    {"rows overlap", [](auto& b) { b[86 + 6] = 1; }, Where::Image,
     "band 2 (PixelRecord at offset 86) starts at row 1 where row 2 was expected"},
    {"conversion count differs", [](auto& b) { b[30 + 32] = 4; }, Where::Image, "counts 4 pixel records"},
    // The reader keeps no more bands than the header counts.
    {"more pixel records than counted", [](auto& b) { b[30 + 32] = 2; }, Where::Image,
     "PixelRecord at offset 104 is one pixel record more than the 2"},
    {"rows times bytes per row differ from the length", [](auto& b) { b[86 + 8] = 3; }, Where::Image,
     "PixelRecord at offset 86 holds 4 pixel bytes but says 3 rows"},
    {"rows times bytes per row pass 32 bits",
     [](auto& b) {
         // 4 x 0x40000001 is 4 modulo 2^32, the record's real pixel byte count.
         b[86 + 8] = 4;
         Set32(b, 86 + 10, 0x40000001);
     },
     Where::Image, "PixelRecord at offset 86 holds 4 pixel bytes"},
    {"bytes per row wrong for the width", [](auto& b) { b[30 + 22] = 17; }, Where::Image, "takes 3"},
    {"colour count differs from the table", [](auto& b) { b[30 + 34] = 3; }, Where::Image,
     "ColorTableRecord at offset 120 holds 2 colours but the header counts 3"},
    {"unknown pixel format", [](auto& b) { b[30 + 26] = 4; }, Where::Image, "unknown pixel format"},
    {"records out of order", [](auto& b) { b[68] = 151; }, Where::Image, "PixelRecord at offset 86 is out of order"},
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DocumentDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DocumentDamage, IsReportedWithTheRecordAndItsOffset) {
    const DamageCase& c = GetParam();
    std::vector<uint8_t> bytes = BilevelDocument().Bytes();
    c.damage(bytes);
    const Document doc = ParseDocument(bytes);
    // The cheap pass that lists records sees the same records.
    document::MemorySource source(bytes);
    document::DocumentVisitor quiet;
    EXPECT_EQ(document::ReadRecords(source, quiet).records, doc.records.size());
    std::string message;
    switch (c.where) {
    case Where::Stream:
        ASSERT_TRUE(doc.damage) << "no damage found";
        message = doc.damage->message;
        break;
    case Where::Image:
        ASSERT_FALSE(doc.damage) << doc.damage->message;
        ASSERT_EQ(doc.images.size(), 1u);
        ASSERT_TRUE(doc.images[0].problem) << "no problem found";
        message = doc.images[0].problem->message;
        break;
    case Where::Rebuild:
        ASSERT_FALSE(doc.damage) << doc.damage->message;
        ASSERT_FALSE(doc.images[0].problem) << doc.images[0].problem->message;
        break;
    }
    const auto rebuilt = RebuildImage(doc, 0);
    ASSERT_FALSE(rebuilt.raster) << "a damaged image was rebuilt";
    if (c.where == Where::Rebuild) message = rebuilt.problem->message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Cases, DocumentDamage, ::testing::ValuesIn(DamageCases), [](const auto& param) {
    std::string name = param.param.name;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST(DocumentReader, CrcMismatchMarksOnlyTheDamagedBand) {
    std::vector<uint8_t> bytes = BilevelDocument().Bytes();
    bytes[86 + 14] ^= 0x10;
    const Document doc = ParseDocument(bytes);
    ASSERT_EQ(doc.images.size(), 1u);
    EXPECT_TRUE(doc.images[0].bands[0].CrcOk());
    EXPECT_FALSE(doc.images[0].bands[1].CrcOk());
    EXPECT_TRUE(doc.images[0].bands[2].CrcOk());
}

TEST(DocumentReader, RefusesAnIndexPastTheColourTable) {
    std::vector<uint8_t> pixels = IndexedPixels;
    pixels[4] = 4;  // the table has 4 entries
    DocumentBytes bytes;
    bytes.Image({3, 3, 8, 1, 8, 0, 0, 0}, 3, pixels, FourGreys, 1);
    const auto rebuilt = RebuildImage(ParseDocument(bytes.Bytes()), 0);
    ASSERT_FALSE(rebuilt.raster);
    EXPECT_NE(rebuilt.problem->message.find("pixel 1 of row 1 has index 4"), std::string::npos)
        << rebuilt.problem->message;
}

TEST(DocumentReader, NamesAMissingImage) {
    const auto rebuilt = RebuildImage(ParseDocument(BilevelDocument().Bytes()), 1);
    ASSERT_FALSE(rebuilt.raster);
    EXPECT_NE(rebuilt.problem->message.find("there is no image 2"), std::string::npos);
}

// Every cut of a good document is either a whole document (cut at a record
// boundary) or reported damage; none reads past the bytes it was given
// (the sanitizer builds check the "past").
TEST(DocumentReader, EveryTruncationIsDamageOrARecordBoundary) {
    DocumentBytes good = IndexedDocument();
    const std::vector<uint8_t> all = good.Bytes();
    const Document whole = ParseDocument(all);
    std::vector<uint32_t> ends = {2};
    for (const auto& r : whole.records) ends.push_back(r.offset + r.length);
    for (size_t size = 0; size < all.size(); ++size) {
        const Document cut = ParseDocument(std::vector<uint8_t>(all.begin(), all.begin() + size));
        const bool atBoundary = std::find(ends.begin(), ends.end(), size) != ends.end();
        EXPECT_EQ(!cut.damage, atBoundary) << "cut at " << size;
        // Even a stream cut between records leaves the image incomplete.
        EXPECT_FALSE(RebuildImage(cut, 0).raster) << "cut at " << size;
    }
}

// Offsets are 32-bit: a bigger file is refused before anything is read.
TEST(DocumentReader, RefusesAFileLargerThan4GiB) {
    class Huge final : public document::ByteSource {
    public:
        uint64_t Size() const override { return (uint64_t{1} << 32) + 2; }
        std::optional<std::string> ReadAt(uint64_t, std::span<uint8_t>) override { return "read"; }
    } huge;
    document::DocumentVisitor quiet;
    const auto summary = document::ReadDocument(huge, quiet);
    ASSERT_TRUE(summary.damage);
    EXPECT_EQ(summary.damage->offset, 0u);
    EXPECT_NE(summary.damage->message.find("larger than 4 GiB"), std::string::npos) << summary.damage->message;
}

// A band bigger than the reader's buffers (80000 pixel bytes) is checked
// and read back row by row just as a small one.
TEST(DocumentReader, StreamsBandsLargerThanItsBuffers) {
    std::vector<uint8_t> pixels(200 * 400);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
    for (size_t i = 1; i < pixels.size(); i += 2) pixels[i] &= 0x7F;  // the top bit of RGB 5-5-5 is 0
    DocumentBytes bytes;
    bytes.Image({200, 200, 16, 3, 5, 0, 0, 0}, 400, pixels, {}, 200);
    const Document doc = ParseDocument(bytes.Bytes());
    ASSERT_FALSE(doc.images.at(0).problem) << doc.images[0].problem->message;
    EXPECT_EQ(doc.images[0].bands.at(0).crc, document::Crc32(pixels));

    document::MemorySource source(bytes.Bytes());
    const auto found = document::FindImage(source, 0);
    ASSERT_TRUE(found.image) << found.problem->message;
    document::RowReader rows(source, *found.image);
    std::vector<uint8_t> read, row(rows.BytesPerRow());
    for (int y = 0; y < 200; ++y) {
        ASSERT_FALSE(rows.Next(row)) << "row " << y;
        read.insert(read.end(), row.begin(), row.end());
    }
    EXPECT_EQ(read, pixels);
}

TEST(DocumentReader, RenderingAnImageNeedsOnlyTheDocumentUpToIt) {
    DocumentBytes bytes = IndexedDocument();
    const size_t secondImage = bytes.Bytes().size();
    bytes.Image({3, 3, 8, 1, 8, 0, 0, 0}, 3, IndexedPixels, FourGreys, 1);
    bytes.Bytes().resize(secondImage + 40);  // cut inside the second image
    document::MemorySource source(bytes.Bytes());
    EXPECT_TRUE(document::FindImage(source, 0).image);
    const auto second = document::FindImage(source, 1);
    ASSERT_FALSE(second.image);
    const size_t secondGraphic = secondImage + secondImage % 2;  // after a pad byte
    EXPECT_EQ(second.problem->offset, secondGraphic + 28) << second.problem->message;
}

// Three images, the first damaged: the run kept is images 2 and 3, whose
// band directories must follow their bands to their new offsets.
TEST(DocumentRepair, CopiesTheLongestRunOfCompleteImagesAndMovesTheirDirectories) {
    DocumentBytes bytes = BilevelDocument();
    bytes.Image({3, 3, 8, 1, 8, 0, 0, 0}, 3, IndexedPixels, FourGreys, 1);
    bytes.Image({10, 5, 1, 1, 1, 0, 0, 0}, 2, BilevelPixels(), {0, 0, 0, 255, 255, 255}, 2);
    std::vector<uint8_t> damaged = bytes.Bytes();
    damaged[86 + 14] ^= 0x10;  // a pixel of image 1
    document::MemorySource source(damaged);
    document::DocumentVisitor quiet;
    const auto plan = document::PlanRepair(source, quiet);
    EXPECT_EQ(plan.keep.first, 1u);
    EXPECT_EQ(plan.keep.count, 2u);
    EXPECT_EQ(plan.damagedImages, 1u);
    std::vector<uint8_t> copy;
    const auto error =
        document::WriteRun(source, plan.keep, [&](std::span<const uint8_t> b) -> std::optional<std::string> {
            copy.insert(copy.end(), b.begin(), b.end());
            return std::nullopt;
        });
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(copy.size(), 2 + (damaged.size() - plan.keep.begin));
    const Document fixed = ParseDocument(copy);
    ASSERT_FALSE(fixed.damage) << fixed.damage->message;
    ASSERT_EQ(fixed.images.size(), 2u);
    const auto indexed = RebuildImage(fixed, 0);
    ASSERT_TRUE(indexed.raster) << indexed.problem->message;
    EXPECT_EQ(indexed.raster->pixels, IndexedPixels);
    const auto bilevel = RebuildImage(fixed, 1);
    ASSERT_TRUE(bilevel.raster) << bilevel.problem->message;
    EXPECT_EQ(bilevel.raster->pixels, BilevelPixels());
}

}  // namespace
