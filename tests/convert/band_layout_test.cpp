#include "velmora/convert/band_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace velmora::convert {
namespace {

struct PlanCase {
    uint16_t height;
    uint32_t rowBytes;
    uint32_t rowsPerBand;
    uint32_t bandCount;
    uint16_t lastBandRows;
};

class BandPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(BandPlanTest, SplitsIntoBandsOfAbout32KiB) {
    const PlanCase& c = GetParam();
    const BandPlan plan = PlanBands(c.height, c.rowBytes);
    EXPECT_EQ(plan.rowsPerBand, c.rowsPerBand);
    ASSERT_EQ(plan.bandCount, c.bandCount);
    // The bands cover every row once, in order.
    uint32_t next = 0;
    for (uint32_t i = 0; i < plan.bandCount; ++i) {
        const Band band = BandAt(plan, i);
        EXPECT_EQ(band.firstRow, next);
        EXPECT_GE(band.rows, 1u);
        next += band.rows;
    }
    if (plan.bandCount != 0) {
        EXPECT_EQ(next, c.height);
        EXPECT_EQ(BandAt(plan, plan.bandCount - 1).rows, c.lastBandRows);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BandPlanTest,
                         ::testing::Values(PlanCase{100, 1000, 32, 4, 4},  // 32 rows of 1000 bytes per band
                                           PlanCase{64, 1024, 32, 2, 32},  // exact fit
                                           PlanCase{3, 40000, 1, 3, 1},    // a row wider than a band: one row each
                                           PlanCase{65535, 1, 32768, 2, 32767},   // narrowest rows, tallest image
                                           PlanCase{65535, 131070, 1, 65535, 1},  // widest RGB rows: a record per row
                                           PlanCase{1, 5, 6553, 1, 1},
                                           PlanCase{0, 100, 0, 0, 0},   // no rows: no records
                                           PlanCase{10, 0, 0, 0, 0}));  // no bytes per row: no records

TEST(BandPlan, OutputEndCountsAPadBeforeEveryRecordAtAnOddOffset) {
    // Rows of 5 bytes: 6553 rows per band, records of 14 + 32765 = 32779 bytes (odd).
    const BandPlan plan = PlanBands(15000, 5);
    ASSERT_EQ(plan.bandCount, 3u);
    EXPECT_EQ(RecordLength(plan, 6553), 32779u);
    EXPECT_EQ(RecordLength(plan, 1894), 14u + 9470u);
    // From 0 each record ends at an odd offset, so the next one is padded.
    EXPECT_EQ(OutputEnd(0, plan), 32779u + 1 + 32779u + 1 + 9484u);
    // From 1: pad first.
    EXPECT_EQ(OutputEnd(1, plan), 1 + 1 + 32779u + 1 + 32779u + 1 + 9484u);
    // An end past 4 GiB is visible, not wrapped.
    EXPECT_GT(OutputEnd(0xFFFFFF00u, plan), 0xFFFFFFFFull);
}

TEST(BandPlan, EncodesTheRecordPrefixLittleEndian) {
    std::array<uint8_t, PixelRecordPrefixSize> prefix{};
    EncodeRecordPrefix(prefix, 0x00018000u + 14, Band{0x1234, 0x0102}, 0x00030405u);
    const std::array<uint8_t, 14> expected{0x96, 0x00, 0x0E, 0x80, 0x01, 0x00, 0x34,
                                           0x12, 0x02, 0x01, 0x05, 0x04, 0x03, 0x00};
    EXPECT_EQ(prefix, expected);
}

TEST(BandPlan, EncodesTheDirectoryEntryLittleEndianWithAZeroTail) {
    std::array<uint8_t, SecondaryTableEntrySize> entry;
    entry.fill(0xEE);
    EncodeDirectoryEntry(entry, DirectoryEntry{0x11223344u, 0x0000800Eu, Band{7, 9}, 0x1000u, 0xCBF43926u});
    const std::array<uint8_t, 24> expected{0x44, 0x33, 0x22, 0x11, 0x0E, 0x80, 0x00, 0x00, 0x07, 0x00, 0x09, 0x00,
                                           0x00, 0x10, 0x00, 0x00, 0x26, 0x39, 0xF4, 0xCB, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(entry, expected);
}

}  // namespace
}  // namespace velmora::convert
