// The import sequence on the real host: every exit, driven by failing one
// host call, returns the right status on the right path and releases
// everything, leaving the document as it must.
#include <functional>

#include "base/filter_status.h"
#include "import/import_tiff.h"
#include "tests/filter/filter_fixture.h"

using namespace testsupport;

namespace {

// A 4 by 2 greyscale image: the converter returns a 256-entry grey ramp and
// a one-band directory, so both table records are written.
std::vector<uint8_t> Gray8Tiff(uint16_t compression = 1) {
    TiffBuilder builder;
    builder.Short(TagImageWidth, {4}).Short(TagImageLength, {2}).Short(TagBitsPerSample, {8});
    builder.Short(TagCompression, {compression}).Short(TagPhotometric, {1}).StripOffsetsToData();
    builder.Data({0, 64, 128, 255, 255, 128, 64, 0});
    return builder.Build();
}

std::vector<uint8_t> Palette8Tiff() {
    TiffBuilder builder;
    builder.Short(TagImageWidth, {2}).Short(TagImageLength, {1}).Short(TagBitsPerSample, {8});
    builder.Short(TagPhotometric, {3}).StripOffsetsToData().ColorMap(std::vector<uint16_t>(768, 0x4000)).Data({1, 2});
    return builder.Build();
}

// Compression 2, 8 pixels wide: each row is the white run of 8 (10011 in
// ITU-T T.4 table 2), padded to a byte.
std::vector<uint8_t> Huffman8Tiff(uint16_t width = 8) {
    TiffBuilder builder;
    builder.Short(TagImageWidth, {width}).Short(TagImageLength, {2}).Short(TagBitsPerSample, {1});
    builder.Short(TagCompression, {2}).Short(TagPhotometric, {0}).StripOffsetsToData().Data({0x98, 0x98});
    return builder.Build();
}

// A host status with bit 15 set: a direct exit returns it unchanged, while
// the common exit would clear the bit.
constexpr Status kShownHostStatus = 0x8105;

// What the document holds after the import; Partial is not examined.
enum class Document { Absent, Empty, LeadingWordOnly, GraphicOnly, Placeholder, Unchanged, Whole, Partial };

class ImportSequenceTest : public FilterTest {
protected:
    Status Import(const std::vector<uint8_t>& tiff, uintptr_t flags) {
        source_ = WriteTiff(tiff);
        return ImportTIFF(output_.c_str(), flags, Module(), 0, source_.c_str());
    }
    void ExpectDocument(Document expected) const {
        if (expected == Document::Partial) return;
        if (expected == Document::Absent) {
            EXPECT_FALSE(FileExists(output_));
            return;
        }
        ASSERT_TRUE(FileExists(output_));
        const std::vector<uint8_t> doc = ReadFile(output_);
        switch (expected) {
        case Document::LeadingWordOnly: EXPECT_EQ(doc, (std::vector<uint8_t>{1, 0})); break;
        case Document::GraphicOnly:
            ASSERT_EQ(doc.size(), 30u);
            EXPECT_EQ(Le16(doc, 0), 1);
            EXPECT_EQ(Le16(doc, 2), 153);
            break;
        case Document::Placeholder:
            ASSERT_EQ(doc.size(), 68u);
            EXPECT_EQ(Le16(doc, 30), 149);
            EXPECT_EQ(Le16(doc, 52), 0) << "placeholder has no width";
            break;
        case Document::Unchanged: EXPECT_EQ(doc, existing_); break;
        case Document::Whole: EXPECT_GT(doc.size(), 68u + 774u); break;
        case Document::Empty: EXPECT_TRUE(doc.empty()); break;
        case Document::Absent:
        case Document::Partial: break;
        }
    }
    void WriteExistingDocument() {
        existing_.assign(101, 0xEE);
        WriteFile(output_, existing_);
    }
    std::vector<CapturedText> Messages() const { return ShownOfKind(HostDisplayError); }

    std::string source_;
    std::string output_ = dir_.File("out.doc");
    std::vector<uint8_t> existing_;
};

TEST_F(ImportSequenceTest, SourceThatCannotBeOpenedReturnsTheHostStatus) {
    const std::string missing = dir_.File("missing.tif");
    EXPECT_EQ(ImportTIFF(output_.c_str(), ImportFlagNewFile, Module(), 0, missing.c_str()), VelmoraFileNotFound);
    EXPECT_TRUE(Shown().empty());
    ExpectDocument(Document::Absent);
    ExpectAllReleased();
}

TEST_F(ImportSequenceTest, ImportsAndReleasesEverything) {
    for (uintptr_t flags : {uintptr_t{ImportFlagNewFile}, uintptr_t{0xFFFF}}) {
        ASSERT_EQ(Import(Gray8Tiff(), flags), 0);
        ExpectDocument(Document::Whole);
        EXPECT_EQ(ShownOfKind(HostDisplayProgress).size(), Shown().size()) << "only progress is shown";
        ExpectAllReleased();
    }
}

TEST_F(ImportSequenceTest, FlagBitsAboveBitZeroAreIgnored) {
    WriteExistingDocument();
    ASSERT_EQ(Import(Gray8Tiff(), 0xFFFE), 0);
    const std::vector<uint8_t> doc = ReadFile(output_);
    EXPECT_TRUE(std::equal(existing_.begin(), existing_.end(), doc.begin())) << "appended";
    ExpectAllReleased();
}

// A call of the import, named by what it does: the nth call of `op` after
// the first call of `after` (VelmoraOpAny: from the start).  The test finds
// it in the call log of a clean run of the same import, so that a call the
// import gains or loses elsewhere cannot move a case onto another call.
struct CallPlace {
    VelmoraOp after;
    VelmoraOp op;
    uint32_t nth;
};

// The index among all calls of the place in the log of the last run, 0
// when the run made no such call.
uint32_t FindCall(const CallPlace& place) {
    const uint32_t calls = VelmoraCallCount(VelmoraOpAny);
    uint32_t i = 1;
    if (place.after != VelmoraOpAny) {
        while (i <= calls && VelmoraCallAt(i) != place.after) ++i;
        ++i;
    }
    for (uint32_t seen = 0; i <= calls; ++i) {
        if (VelmoraCallAt(i) == place.op && ++seen == place.nth) return i;
    }
    return 0;
}

// One row of the exit table: the call made to fail, and what must follow.
struct ExitCase {
    const char* name;
    bool append;
    CallPlace place;
    Status injected;
    Status returned;
    Document document;
};

constexpr VelmoraOp kStart = VelmoraOpAny;

const ExitCase kExitCases[] = {
    {"reading the header", false, {kStart, VelmoraOpFileRead, 1}, kShownHostStatus, 0x0105, Document::Absent},
    {"creating the output",
     false,
     {kStart, VelmoraOpFileCreate, 1},
     VelmoraAccessDenied,
     VelmoraAccessDenied,
     Document::Absent},
    {"opening the output", true, {kStart, VelmoraOpFileOpenWrite, 1}, kShownHostStatus, 0x0105, Document::Unchanged},
    {"the leading word",
     false,
     {VelmoraOpFileCreate, VelmoraOpFileWrite, 1},
     kShownHostStatus,
     0x0105,
     Document::Empty},
    {"the size of an appended document",
     true,
     {VelmoraOpFileOpenWrite, VelmoraOpFileSize, 1},
     kShownHostStatus,
     0x0105,
     Document::Unchanged},
    {"the seek to its end",
     true,
     {VelmoraOpFileOpenWrite, VelmoraOpFileSeek, 1},
     kShownHostStatus,
     0x0105,
     Document::Unchanged},
    {"the graphic record",
     false,
     {kStart, VelmoraOpWriteRecord, 1},
     kShownHostStatus,
     kShownHostStatus,
     Document::LeadingWordOnly},
    {"the header position",
     false,
     {VelmoraOpWriteRecord, VelmoraOpFileSize, 1},
     kShownHostStatus,
     kShownHostStatus,
     Document::GraphicOnly},
    {"the placeholder",
     false,
     {kStart, VelmoraOpWriteRecord, 2},
     kShownHostStatus,
     kShownHostStatus,
     Document::GraphicOnly},
    {"the converter",
     false,
     {kStart, VelmoraOpConvertBitmap, 1},
     kShownHostStatus,
     kShownHostStatus,
     Document::Placeholder},
    {"the seek to the header",
     false,
     {VelmoraOpConvertBitmap, VelmoraOpFileSeek, 1},
     kShownHostStatus,
     kShownHostStatus,
     Document::Partial},
    {"the final header",
     false,
     {VelmoraOpConvertBitmap, VelmoraOpWriteRecord, 1},
     kShownHostStatus,
     kShownHostStatus,
     Document::Partial},
    {"the size after the header",
     false,
     {VelmoraOpConvertBitmap, VelmoraOpFileSize, 1},
     kShownHostStatus,
     kShownHostStatus,
     Document::Partial},
    {"the seek to the end",
     false,
     {VelmoraOpConvertBitmap, VelmoraOpFileSeek, 2},
     kShownHostStatus,
     kShownHostStatus,
     Document::Partial},
    {"the colour table prefix",
     false,
     {VelmoraOpConvertBitmap, VelmoraOpWriteRecord, 2},
     kShownHostStatus,
     kShownHostStatus,
     Document::Partial},
    {"the band directory prefix",
     false,
     {VelmoraOpConvertBitmap, VelmoraOpWriteRecord, 3},
     kShownHostStatus,
     kShownHostStatus,
     Document::Partial},
    {"closing the output",
     false,
     {VelmoraOpConvertBitmap, VelmoraOpFileClose, 1},
     kShownHostStatus,
     kShownHostStatus,
     Document::Partial},
    {"closing the output after appending",
     true,
     {VelmoraOpConvertBitmap, VelmoraOpFileClose, 1},
     kShownHostStatus,
     kShownHostStatus,
     Document::Partial},
};

TEST_F(ImportSequenceTest, EveryExitReturnsItsStatusAndReleasesEverything) {
    for (const ExitCase& c : kExitCases) {
        SCOPED_TRACE(c.name);
        const auto prepare = [&] {
            if (c.append)
                WriteExistingDocument();
            else
                std::remove(output_.c_str());
            VelmoraResetCalls();
        };
        prepare();
        VelmoraLogCalls(1);
        ASSERT_EQ(Import(Gray8Tiff(), c.append ? 0 : ImportFlagNewFile), 0);
        VelmoraLogCalls(0);
        const uint32_t call = FindCall(c.place);
        ASSERT_NE(call, 0u) << "the clean import makes no such call";

        prepare();
        VelmoraFailCall(VelmoraOpAny, call, c.injected);
        EXPECT_EQ(Import(Gray8Tiff(), c.append ? 0 : ImportFlagNewFile), c.returned);
        EXPECT_TRUE(VelmoraFaultFired());
        EXPECT_TRUE(Messages().empty()) << "host statuses are never shown";
        ExpectDocument(c.document);
        ExpectAllReleased();
    }
}

TEST_F(ImportSequenceTest, FailingTableEntryWritesAreReturned) {
    ASSERT_EQ(Import(Gray8Tiff(), ImportFlagNewFile), 0);
    // The last two file writes are the colour table's and the band
    // directory's entries (a 774-byte colour record needs no pad after it).
    const uint32_t writes = VelmoraCallCount(VelmoraOpFileWrite);
    for (uint32_t n : {writes - 1, writes}) {
        SCOPED_TRACE(n);
        VelmoraResetCalls();
        VelmoraFailCall(VelmoraOpFileWrite, n, kShownHostStatus);
        EXPECT_EQ(Import(Gray8Tiff(), ImportFlagNewFile), kShownHostStatus);
        EXPECT_TRUE(VelmoraFaultFired());
        ExpectAllReleased();
    }
}

TEST_F(ImportSequenceTest, ConverterFailureStillShowsProgressAndKeepsTheRecordsWritten) {
    VelmoraFailCall(VelmoraOpConvertBitmap, 1, VelmoraCannotConvert);
    EXPECT_EQ(Import(Palette8Tiff(), ImportFlagNewFile), VelmoraCannotConvert);
    ASSERT_EQ(ShownOfKind(HostDisplayProgress).size(), 1u);
    EXPECT_FALSE(ShownOfKind(HostDisplayProgress)[0].text.empty());
    ExpectDocument(Document::Placeholder);
    ExpectAllReleased();  // the colour table among them
}

TEST_F(ImportSequenceTest, FilterRefusalsAreShownAndLeaveNoDocument) {
    struct Case {
        const char* name;
        std::vector<uint8_t> tiff;
        Status returned;
        const char* message;
        bool decodes = false;  // the compression-2 stage gets as far as the decoder
    };
    std::vector<uint8_t> unknownMark = Gray8Tiff();
    unknownMark[0] = 'X';
    TiffBuilder noColorMap;
    noColorMap.Short(TagImageWidth, {2}).Short(TagBitsPerSample, {8}).Short(TagPhotometric, {3});
    noColorMap.StripOffsetsToData().Data({1, 2});
    // No bits per sample gives rows of no bytes, too small for any pixel.
    TiffBuilder noBits;
    noBits.Short(TagImageWidth, {8}).Short(TagBitsPerSample, {0}).Short(TagCompression, {2});
    noBits.StripOffsetsToData().Data({0x98});
    const std::vector<Case> cases = {
        {"unknown order mark", unknownMark, 0x9D02, "Invalid TIFF Format"},
        {"LZW", Gray8Tiff(5), 0x9D09, "Unsupported Compression Method"},
        {"palette without colour map", noColorMap.Build(), 0x9D02, "Invalid TIFF Format"},
        {"8-bit grey with compression 2", Gray8Tiff(2), 0x9D01, "Unsupported Bitmap Format"},
        {"compression 2, no bits per sample", noBits.Build(), 0x9D01, "Unsupported Bitmap Format", true},
        {"compression 2 run past the width", Huffman8Tiff(4), 0x9D0A, "Invalid Compression Run length", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(output_.c_str());
        const size_t before = Messages().size();
        VelmoraResetCalls();
        EXPECT_EQ(Import(c.tiff, ImportFlagNewFile), c.returned);
        EXPECT_EQ(VelmoraCallCount(VelmoraOpFileCreateTemp), c.decodes ? 1u : 0u);
        ASSERT_EQ(Messages().size(), before + 1);
        EXPECT_EQ(Messages().back().text, c.message);
        ExpectDocument(Document::Absent);
        ExpectAllReleased();
    }
}

TEST_F(ImportSequenceTest, CompressionTwoImportsThroughATemporaryFile) {
    ASSERT_EQ(Import(Huffman8Tiff(), ImportFlagNewFile), 0);
    // Progress: decompressing, then converting.
    ASSERT_EQ(ShownOfKind(HostDisplayProgress).size(), 2u);
    const std::vector<uint8_t> doc = ReadFile(output_);
    EXPECT_EQ(Le16(doc, 30 + 22), 8);  // width
    EXPECT_EQ(Le16(doc, 30 + 26), 1);  // one bit per pixel
    EXPECT_EQ(Le16(doc, 30 + 34), 2);  // the converter's two bilevel colours
    EXPECT_EQ(Le16(doc, 68), 150);
    // Pixel rows: 8 white pixels each, from the decoded temporary file.
    EXPECT_EQ(doc.at(68 + 14), 0xFF);
    EXPECT_EQ(doc.at(68 + 15), 0xFF);
    // The file said white is zero, but the decoded rows have 1 as white, so
    // the converter was told black is zero: its colours are black, white.
    size_t at = 68;
    while (at < doc.size() && Le16(doc, at) != 151) at += Le32(doc, at + 2), at += at & 1;
    ASSERT_LT(at + 12, doc.size() + 1);
    EXPECT_EQ(std::vector<uint8_t>(doc.begin() + at + 6, doc.begin() + at + 12),
              (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
    ExpectAllReleased();
}

TEST_F(ImportSequenceTest, CompressionTwoExitsDeleteTheTemporaryFile) {
    struct Case {
        const char* name;
        VelmoraOp op;
        uint32_t n;
        Status returned;
        Document document;
    };
    const Case cases[] = {
        {"creating it", VelmoraOpFileCreateTemp, 1, kShownHostStatus, Document::Absent},
        {"a row write", VelmoraOpFileWrite, 1, 0x0105, Document::Absent},
        {"the graphic record", VelmoraOpWriteRecord, 1, kShownHostStatus, Document::LeadingWordOnly},
        {"the converter", VelmoraOpConvertBitmap, 1, kShownHostStatus, Document::Placeholder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(output_.c_str());
        VelmoraResetCalls();
        VelmoraFailCall(c.op, c.n, kShownHostStatus);
        EXPECT_EQ(Import(Huffman8Tiff(), ImportFlagNewFile), c.returned);
        EXPECT_TRUE(VelmoraFaultFired());
        EXPECT_TRUE(Messages().empty());
        ExpectDocument(c.document);
        ExpectAllReleased();
    }
}

}  // namespace
