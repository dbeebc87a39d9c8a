// The bytes the filter itself puts into a document.
#include <fstream>
#include <sstream>
#include <utility>

#include "base/filter_status.h"
#include "import/import_tiff.h"
#include "output/bitmap_header.h"
#include "output/table_record.h"
#include "tests/filter/filter_fixture.h"

using namespace testsupport;

namespace {

std::vector<uint8_t> Gray8Tiff() {
    TiffBuilder builder;
    builder.Short(TagImageWidth, {4}).Short(TagImageLength, {2}).Short(TagBitsPerSample, {8});
    builder.Short(TagPhotometric, {1}).StripOffsetsToData().Data({0, 64, 128, 255, 255, 128, 64, 0});
    return builder.Build();
}

std::vector<uint8_t> Palette4Tiff() {
    TiffBuilder builder;
    builder.Short(TagImageWidth, {2}).Short(TagImageLength, {1}).Short(TagBitsPerSample, {4});
    // The map has 48 values, three for each of the 16 colours that 4 bits can index. The single
    // data byte 0x1F holds both pixels, 1 and 15.
    builder.Short(TagPhotometric, {3}).StripOffsetsToData().ColorMap(std::vector<uint16_t>(48, 0x8000)).Data({0x1F});
    return builder.Build();
}

// Runs whole imports into one output path. Flags of 0 append to the document already there, so a
// test can import twice or prepare the file first.
class OutputRecordsTest : public FilterTest {
protected:
    Status Import(const std::vector<uint8_t>& tiff, uintptr_t flags) {
        const std::string source = WriteTiff(tiff);
        return ImportTIFF(output_.c_str(), flags, Module(), 0, source.c_str());
    }
    std::string output_ = dir_.File("out.doc");
};

TEST_F(OutputRecordsTest, NewDocumentBeginsWithTheLeadingWordAndTheTwoRecords) {
    ASSERT_EQ(Import(Gray8Tiff(), ImportFlagNewFile), 0);
    const std::vector<uint8_t> doc = ReadFile(output_);
    ASSERT_GT(doc.size(), 70u);
    const std::vector<uint8_t> start(doc.begin(), doc.begin() + 36);
    // The leading word takes 2 bytes. Signature 0x99 (153) has length 0x1C, so that record runs
    // from 2 to 30; signature 0x95 (149) has length 0x26, so the header runs from 30 to 68, where
    // the converter's output begins.
    std::vector<uint8_t> expected = {0x01, 0x00, 0x99, 0x00, 0x1C, 0x00, 0x00, 0x00};
    expected.resize(30, 0);
    expected.insert(expected.end(), {0x95, 0x00, 0x26, 0x00, 0x00, 0x00});
    EXPECT_EQ(start, expected);
    // The header starts at 30 and its first 6 bytes are signature and length, so this covers
    // header bytes 6 to 21, up to the width at 22.
    for (size_t i = 36; i < 52; ++i) EXPECT_EQ(doc[i], 0) << "header byte " << i - 30;
    EXPECT_EQ(Le16(doc, 52), 4);  // width
    EXPECT_EQ(Le16(doc, 54), 2);  // height
    EXPECT_EQ(Le16(doc, 68), 150) << "the converter's records follow the header";
    ExpectAllReleased();
}

TEST_F(OutputRecordsTest, AppendingPadsAnOddDocumentOnly) {
    for (size_t size : {size_t{101}, size_t{100}}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> before(size, 0xEE);
        WriteFile(output_, before);
        ASSERT_EQ(Import(Gray8Tiff(), 0), 0);
        const std::vector<uint8_t> doc = ReadFile(output_);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), doc.begin())) << "existing bytes changed";
        // The graphic record must start at an even offset: 101 existing bytes get one pad byte and
        // the record starts at 102, while 100 bytes get none and it starts at 100. The bitmap
        // header follows 28 bytes later in both cases.
        const size_t graphic = size + (size & 1);
        if (size & 1) { EXPECT_EQ(doc.at(size), '?'); }
        EXPECT_EQ(Le16(doc, graphic), 153);
        EXPECT_EQ(Le16(doc, graphic + 28), 149);
    }
    ExpectAllReleased();
}

TEST_F(OutputRecordsTest, PlaceholderCarriesThePaletteCount) {
    // A failing converter stops the import before the header is rewritten, which leaves the
    // placeholder in the file to be examined.
    VelmoraFailCall(VelmoraOpConvertBitmap, 1, VelmoraCannotConvert);
    ASSERT_EQ(Import(Palette4Tiff(), ImportFlagNewFile), VelmoraCannotConvert);
    const std::vector<uint8_t> doc = ReadFile(output_);
    ASSERT_EQ(doc.size(), 68u);
    // Width and height, at 52 and 54, are in this range: the placeholder has zeros there, and only
    // the colour count at 64 is set.
    for (size_t i = 36; i < 64; ++i) EXPECT_EQ(doc[i], 0) << "header byte " << i - 30;
    EXPECT_EQ(Le16(doc, 64), 16);
    ExpectAllReleased();
}

// The example document that docs/output-format.md shows in hex, read from
// the document itself: each line's offset, then its bytes ("00 × 22" is 22
// zero bytes) in the column under "bytes", up to the column of "meaning".
struct DocumentedExample {
    std::vector<uint8_t> bytes;
    std::vector<std::string> problems;  // lines whose offset is not the bytes before them
};

DocumentedExample ReadDocumentedExample(const std::string& path) {
    std::ifstream doc(path);
    std::string line;
    // Both searches also stop at the end of the file. A missing heading therefore yields no bytes,
    // which the caller's size check reports.
    while (std::getline(doc, line) && line != "## Example: two images") {}
    while (std::getline(doc, line) && line.rfind("offset", 0) != 0) {}
    const size_t bytesColumn = line.find("bytes");
    const size_t meaningColumn = line.find("meaning");
    DocumentedExample example;
    while (std::getline(doc, line) && line != "```") {
        if (line.empty() || line[0] == ' ') continue;  // headings of the images
        // The offset in a line must equal the number of bytes gathered so far. Mismatches are
        // collected instead of ending the read, so one run names all the wrong lines.
        if (std::stoul(line.substr(0, bytesColumn)) != example.bytes.size()) example.problems.push_back(line);
        std::istringstream tokens(line.substr(bytesColumn, meaningColumn - bytesColumn));
        std::string token;
        while (tokens >> token) {
            if (token == "×") {
                size_t repeat = 0;
                tokens >> repeat;
                // The byte before the sign has already been added once, so "00 × 22" appends 21
                // more.
                example.bytes.insert(example.bytes.end(), repeat - 1, example.bytes.back());
            } else {
                example.bytes.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
            }
        }
    }
    return example;
}

TEST_F(OutputRecordsTest, WritesTheDocumentThatTheFormatDescriptionShows) {
    const DocumentedExample example = ReadDocumentedExample("docs/output-format.md");
    ASSERT_EQ(example.bytes.size(), 246u) << "the example was not found or not read whole";
    EXPECT_TRUE(example.problems.empty())
        << "offsets that do not count the bytes before them: " << testing::PrintToString(example.problems);

    TiffBuilder rgb;
    rgb.Short(TagImageWidth, {2}).Short(TagImageLength, {2}).Short(TagBitsPerSample, {8, 8, 8});
    rgb.Short(TagSamplesPerPixel, {3}).Short(TagPhotometric, {2}).StripOffsetsToData();
    rgb.Data({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    TiffBuilder bilevel;
    bilevel.Short(TagImageWidth, {3}).Short(TagImageLength, {3}).Short(TagBitsPerSample, {1});
    // Each row of 3 pixels takes one byte, with the pixels in the top bits: 0xA0 is 101, 0x40 is
    // 010 and 0xE0 is 111.
    bilevel.Short(TagPhotometric, {1}).StripOffsetsToData().Data({0xA0, 0x40, 0xE0});
    ASSERT_EQ(Import(rgb.Build(), ImportFlagNewFile), 0);
    // Flags of 0 append this image to the document the first import made; the example holds both,
    // so the order of the two calls matters.
    ASSERT_EQ(Import(bilevel.Build(), 0), 0);
    EXPECT_EQ(ReadFile(output_), example.bytes);
    ExpectAllReleased();
}

// Calls WriteTableRecord directly on an open host file, without an import. The handle is kept here
// and not in the base fixture's list, so each document must be closed with Close before
// ExpectAllReleased, or it counts as a file left open.
class TableRecordTest : public FilterTest {
protected:
    // A document of `size` filler bytes, left open at its end.
    HostFile CreateDocument(uint32_t size) {
        EXPECT_EQ(HostFileCreate(path_.c_str(), 1, &output_), 0);
        const std::vector<uint8_t> filler(size, 0xEE);
        if (size != 0) { EXPECT_EQ(HostFileWrite(output_, filler.data(), size), 0); }
        return output_;
    }
    BlockGuard Table(uint32_t size) {
        HostMem block = 0;
        EXPECT_EQ(HostMemAlloc(0x1D01, size, &block), 0);
        uint8_t* bytes = static_cast<uint8_t*>(HostMemLock(block));
        // The pattern repeats only after 256 bytes because 7 is odd, so entries shifted by a few
        // bytes or written from the wrong place do not match.
        for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        // Unlocked before the guard takes the block, since the host counts blocks that are freed
        // while locked.
        static_cast<void>(HostMemUnlock(block));
        return BlockGuard(block);
    }
    std::vector<uint8_t> Close() {
        // Closed before the file is read back through its path.
        static_cast<void>(HostFileClose(output_));
        return ReadFile(path_);
    }
    std::string path_ = dir_.File("tables.doc");
    HostFile output_ = 0;
};

TEST_F(TableRecordTest, WritesPrefixAndEntriesAtEvenOffsets) {
    struct Record {
        const TableRecordKind* kind;
        uint16_t count;
        uint32_t length;
    };
    struct Case {
        const char* name;
        uint32_t start;
        std::vector<Record> records;
    };
    // Each length is the 6-byte prefix plus the entries, 3 bytes for a colour and 24 for a band: 6
    // + 256 * 3 = 774, 6 + 5 * 3 = 21, 6 + 3 * 24 = 78.
    const std::vector<Case> cases = {
        {"256 colours", 100, {{&ColorTableRecord, 256, 774}}},
        {"16 colours", 100, {{&ColorTableRecord, 16, 54}}},
        {"5 colours, then 3 bands after a pad", 100, {{&ColorTableRecord, 5, 21}, {&SecondaryTableRecord, 3, 78}}},
        {"3 bands at an odd end", 101, {{&SecondaryTableRecord, 3, 78}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostFile output = CreateDocument(c.start);
        uint32_t position = c.start;
        std::vector<uint32_t> starts;
        for (const Record& r : c.records) {
            // Rounds an odd position up to the next even one. In the third case the colours end at
            // 100 + 21 = 121, so the bands start at 122 and end at 200.
            starts.push_back(position + (position & 1));
            const uint32_t entryBytes = uint32_t{r.kind->entrySize} * r.count;
            ASSERT_EQ(WriteTableRecord(output, &position, *r.kind, r.count, Table(entryBytes)), 0);
            EXPECT_EQ(position, starts.back() + r.length);
        }
        // The block was handed over with the call, so it must be gone by now without any help from
        // the test.
        EXPECT_EQ(VelmoraLiveBlockCount(), 0u);
        const std::vector<uint8_t> doc = Close();
        ASSERT_EQ(doc.size(), position);
        for (size_t i = 0; i < c.records.size(); ++i) {
            const Record& r = c.records[i];
            const uint32_t at = starts[i];
            // A start that differs from the end of what came before means a pad byte was written,
            // and it must be '?'. With 101 filler bytes the record starts at 102 and the pad is at
            // 101.
            if (at != (i == 0 ? c.start : starts[i - 1] + c.records[i - 1].length)) { EXPECT_EQ(doc[at - 1], '?'); }
            EXPECT_EQ(Le16(doc, at), r.kind->signature);
            EXPECT_EQ(Le32(doc, at + 2), r.length);
            // Expects the same pattern that Table wrote, wrapped to a byte in the same way.
            for (uint32_t k = 0; k + 6 < r.length; ++k) ASSERT_EQ(doc[at + 6 + k], static_cast<uint8_t>(k * 7 + 1));
        }
    }
    ExpectAllReleased();
}

TEST_F(TableRecordTest, FailingWriteOrLockIsReturnedAndTheBlockReleased) {
    struct Case {
        VelmoraOp op;
        Status returned;
    };
    // A refused lock has no host status: the filter's own stands for it.
    const Case cases[] = {{VelmoraOpWriteRecord, VelmoraWriteError},
                          {VelmoraOpFileWrite, VelmoraWriteError},
                          {VelmoraOpMemLock, StatusImportIncomplete}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        const HostFile output = CreateDocument(0);
        // 48 bytes are the 16 colours of 3 bytes passed below. The table is made before the fault
        // is armed because Table locks its block too, and that lock must not be the one that
        // fails.
        BlockGuard table = Table(48);
        VelmoraFailCall(c.op, 1, VelmoraWriteError);
        uint32_t position = 0;
        EXPECT_EQ(WriteTableRecord(output, &position, ColorTableRecord, 16, std::move(table)), c.returned);
        // Ownership moved into the call, so a failed write or lock must still free the block, and
        // must unlock it first if it was locked.
        EXPECT_EQ(VelmoraLiveBlockCount(), 0u);
        EXPECT_EQ(VelmoraLockedFreeCount(), 0u);
        // CreateDocument overwrites the kept handle, so each round closes its own file.
        static_cast<void>(Close());
    }
}

// Needs no fixture, as it works on a header buffer in memory and opens no host file.
TEST(CompleteBitmapHeaderTest, SetsTheFormatFieldsByCase) {
    struct Case {
        const char* name;
        uint16_t samplesPerPixel, bitsPerSample, bitsPerPixel, colorCount;
        // The values expected in the header, which can differ from the inputs: 24-bit RGB without
        // a table is entered as 16 bits per pixel with 3 samples of 5 bits, and one sample of no
        // bits still gets 1 bit per sample.
        uint16_t headerBitsPerPixel, headerSamples, headerBitsPerSample;
    };
    const Case cases[] = {
        {"24-bit RGB, no table", 3, 8, 24, 0, 16, 3, 5},
        {"palette kept by the converter", 1, 8, 8, 256, 8, 1, 8},
        {"several samples of one bit, table", 3, 1, 1, 2, 8, 1, 8},
        {"one sample, one bit", 1, 1, 1, 2, 1, 1, 1},
        {"one sample, no bits", 1, 0, 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapHeaderBuffer header;
        // These three counts are set beforehand to show that completing the header leaves them as
        // they were.
        header.Set(HeaderField::ConversionCount, 7);
        header.Set(HeaderField::ColorCount, c.colorCount);
        header.Set(HeaderField::SecondaryCount, 9);
        CompleteBitmapHeader(header, {640, 480, c.samplesPerPixel, c.bitsPerSample, c.bitsPerPixel});
        EXPECT_EQ(header.Get(HeaderField::Width), 640);
        EXPECT_EQ(header.Get(HeaderField::Height), 480);
        EXPECT_EQ(header.Get(HeaderField::BitsPerPixel), c.headerBitsPerPixel);
        EXPECT_EQ(header.Get(HeaderField::SamplesPerPixel), c.headerSamples);
        EXPECT_EQ(header.Get(HeaderField::BitsPerSample), c.headerBitsPerSample);
        EXPECT_EQ(header.Get(HeaderField::ConversionCount), 7);
        EXPECT_EQ(header.Get(HeaderField::ColorCount), c.colorCount);
        EXPECT_EQ(header.Get(HeaderField::SecondaryCount), 9);
        // The bytes between the 6-byte prefix and the width must stay zero.
        for (int i = 6; i < 22; ++i) EXPECT_EQ(header.Bytes()[i], 0) << i;
        // Little-endian whatever the CPU.
        EXPECT_EQ(header.Bytes()[22], 0x80);
        EXPECT_EQ(header.Bytes()[23], 0x02);
    }
}

}  // namespace
