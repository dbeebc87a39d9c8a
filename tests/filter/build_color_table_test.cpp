// The palette conversion: the high byte of every colour-map value, in the
// file's byte order, and a clean end whichever host call fails.
#include "base/filter_status.h"
#include "import/import_tiff.h"
#include "tests/filter/filter_fixture.h"
#include "tiff/build_color_table.h"
#include "tiff/read_tiff_info.h"

using namespace testsupport;

namespace {

// A 16-entry palette: red 0 is 0x12AB, green 0 is 65535, blue 0 is 255; the
// other entries have the high byte k * 16 + channel.
std::vector<uint16_t> ColorMap16() {
    std::vector<uint16_t> map(48);
    for (uint16_t channel = 0; channel < 3; ++channel)
        for (uint16_t k = 0; k < 16; ++k) map[channel * 16 + k] = static_cast<uint16_t>((k * 16 + channel) << 8 | 0x5A);
    map[0] = 0x12AB;
    map[16] = 65535;
    map[32] = 255;
    return map;
}

std::vector<uint8_t> PaletteTiff(ByteOrder order) {
    TiffBuilder builder(order);
    builder.Short(TagImageWidth, {2}).Short(TagImageLength, {1}).Short(TagBitsPerSample, {4});
    builder.Short(TagPhotometric, {3}).StripOffsetsToData().ColorMap(ColorMap16()).Data({0x01});
    return builder.Build();
}

class BuildColorTableTest : public FilterTest {};

TEST_F(BuildColorTableTest, KeepsTheHighByteInEitherByteOrder) {
    for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        SCOPED_TRACE(order == ByteOrder::Big ? "big" : "little");
        const HostFile source = OpenRead(WriteTiff(PaletteTiff(order)));
        TIFFInfo info{};
        ASSERT_EQ(ReadTIFFInfo(info, source), 0);
        HostMem table = 0;
        ASSERT_EQ(BuildColorTable(source, info, 16, &table), 0);

        const uint8_t* bytes = static_cast<const uint8_t*>(HostMemLock(table));
        EXPECT_EQ(bytes[0], 0x12);
        EXPECT_EQ(bytes[1], 255);
        EXPECT_EQ(bytes[2], 0);
        for (int k = 1; k < 16; ++k)
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_EQ(bytes[3 * k + channel], k * 16 + channel) << k << " " << channel;
        // The block holds 6 bytes an entry; the triples fill the first half.
        for (int i = 48; i < 96; ++i) EXPECT_EQ(bytes[i], 0) << i;
        static_cast<void>(HostMemUnlock(table));
        static_cast<void>(HostMemFree(table));
        EXPECT_EQ(VelmoraLiveBlockCount(), 0u);
    }
}

TEST_F(BuildColorTableTest, FailingHostCallEndsTheImportWithItsStatusUnshown) {
    const std::string source = WriteTiff(PaletteTiff(ByteOrder::Little));
    const std::string output = dir_.File("out.doc");
    // The reader's own calls come first: find how many it makes.
    {
        const HostFile file = OpenRead(source);
        TIFFInfo info{};
        VelmoraResetCalls();
        ASSERT_EQ(ReadTIFFInfo(info, file), 0);
    }
    const uint32_t readerSeeks = VelmoraCallCount(VelmoraOpFileSeek);
    const uint32_t readerReads = VelmoraCallCount(VelmoraOpFileRead);
    struct Case {
        const char* name;
        VelmoraOp op;
        uint32_t n;
        Status status;
    };
    const Case cases[] = {
        {"raw block", VelmoraOpMemAlloc, 1, VelmoraOutOfMemory},
        {"table block", VelmoraOpMemAlloc, 2, VelmoraOutOfMemory},
        {"seek", VelmoraOpFileSeek, readerSeeks + 1, VelmoraSeekError},
        {"read", VelmoraOpFileRead, readerReads + 1, VelmoraEndOfFile},
        {"read, status already shown", VelmoraOpFileRead, readerReads + 1, static_cast<Status>(0x8104)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraResetCalls();
        VelmoraFailCall(c.op, c.n, c.status);
        EXPECT_EQ(ImportTIFF(output.c_str(), ImportFlagNewFile, Module(), 0, source.c_str()), c.status);
        EXPECT_TRUE(VelmoraFaultFired());
        EXPECT_TRUE(Shown().empty());
        EXPECT_FALSE(FileExists(output));
        EXPECT_EQ(VelmoraOpenFileCount(), 1u);  // the fixture's own handle
        EXPECT_EQ(VelmoraLiveBlockCount(), 0u);
        EXPECT_EQ(VelmoraLockedFreeCount(), 0u);
    }
}

}  // namespace
