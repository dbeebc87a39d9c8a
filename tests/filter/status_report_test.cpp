// What the user is shown for each kind of status, with the module's own
// string table.
#include <fstream>
#include <string>

#include "base/filter_status.h"
#include "import/status_report.h"
#include "tests/filter/filter_fixture.h"

namespace {

class StatusReportTest : public FilterTest {};

// Each of the filter's statuses, with its message as the built module holds
// it (on Windows, its string-table resource), written out here on their own
// so that a changed or lost message shows.
TEST_F(StatusReportTest, ShowsEveryFilterStatusWithItsMessage) {
    struct Case {
        Status status;
        const char* message;
    };
    const Case cases[] = {
        {StatusUnsupportedFormat, "Unsupported Bitmap Format"},
        {StatusInvalidTIFF, "Invalid TIFF Format"},
        {StatusBadOrientation, "Unsupported Image Orientation"},
        {StatusBadPlaneCount, "Unsupported number of image planes; must be 1,3, or 4"},
        {StatusBadBitsPerSample, "Invalid TIFF 6.0 field : Bits per sample"},
        {StatusBitmapTooBig, "Bitmap Too Big"},
        {StatusUnsupportedElement, "Unsupported TIFF element"},
        {StatusImportIncomplete, "Import not yet complete"},
        {StatusBadCompression, "Unsupported Compression Method"},
        {StatusBadRunLength, "Invalid Compression Run length"},
    };
    ASSERT_NE(Module(), nullptr) << "TIFFIMPORT_MODULE not loaded";
    Status expectedCode = 0x1D01;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.status, expectedCode++) << "the codes run from 0x1D01 without a gap";
        const size_t before = Shown().size();
        EXPECT_EQ(ReportImportStatus(c.status, Module()), c.status | 0x8000);
        ASSERT_EQ(Shown().size(), before + 1);
        EXPECT_EQ(Shown().back(), (CapturedText{c.message, HostDisplayError}));
    }
}

// docs/import-rules.md names each status with the message the user sees.
TEST_F(StatusReportTest, TheImportRulesQuoteTheMessages) {
    std::ifstream doc("docs/import-rules.md");
    ASSERT_TRUE(doc) << "docs/import-rules.md not found";
    std::string line;
    int rows = 0;
    while (std::getline(doc, line)) {
        if (line.rfind("| 0x9D", 0) != 0) continue;
        ++rows;
        SCOPED_TRACE(line);
        const Status status = static_cast<Status>(std::stoul(line.substr(2, 6), nullptr, 16));
        const size_t start = line.find('|', 2) + 2;
        const std::string message = line.substr(start, line.find(" |", start) - start);
        const size_t before = Shown().size();
        EXPECT_EQ(ReportImportStatus(status, Module()), status);
        ASSERT_EQ(Shown().size(), before + 1);
        EXPECT_EQ(Shown().back().text, message);
    }
    EXPECT_EQ(rows, 10) << "a status row per message";
}

TEST_F(StatusReportTest, ShowsFilterStatusesAndMarksThem) {
    struct Case {
        Status status;
        Status returned;
        const char* shown;  // null: nothing shown
    };
    const Case cases[] = {
        {0, 0, nullptr},
        {0x1D09, 0x9D09, "Unsupported Compression Method"},
        {0x1D0A, 0x9D0A, "Invalid Compression Run length"},
        {0x1D04, 0x9D04, "Unsupported number of image planes; must be 1,3, or 4"},
        {0x9D02, 0x9D02, "Invalid TIFF Format"},  // already marked: shown again, still marked
        {0x1E07, 0x9E07, "#30:7"},
        {0x5D01, 0xDD01, "#93:1"},  // bit 14 is no part of the range; text 0x5D01 does not exist
        {0x1D00, 0x9D00, "#29:0"},
        {0x1D0B, 0x9D0B, "#29:11"},  // past the last message
        {0x8105, 0x0105, nullptr},   // a host status comes back with bit 15 cleared
        {0x0101, 0x0101, nullptr},
        {0x5F01, 0x5F01, nullptr},  // range 0x1F is the host's
    };
    ASSERT_NE(Module(), nullptr) << "TIFFIMPORT_MODULE not loaded";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const size_t before = Shown().size();
        EXPECT_EQ(ReportImportStatus(c.status, Module()), c.returned);
        if (c.shown == nullptr) {
            EXPECT_EQ(Shown().size(), before);
        } else {
            ASSERT_EQ(Shown().size(), before + 1);
            EXPECT_EQ(Shown().back(), (CapturedText{c.shown, HostDisplayError}));
        }
    }
}

TEST_F(StatusReportTest, AsksForTheFifteenBitCodeAsTheTextNumber) {
    // Module 0 holds the host's texts, not the filter's: every filter
    // status then falls back to its numbers.
    EXPECT_EQ(ReportImportStatus(0x1D05, nullptr), 0x9D05);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].text, "#29:5");
}

TEST_F(StatusReportTest, StillMarksTheStatusWithoutARoutine) {
    VelmoraSetStatusRoutine(nullptr);
    EXPECT_EQ(ReportImportStatus(0x1D02, Module()), 0x9D02);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(StatusReportTest, ProgressTextIsTerminatedEvenWhenNoneLoads) {
    ShowProgressText(VelmoraTextConverting);
    VelmoraFailCall(VelmoraOpLoadText, 1, 0);
    ShowProgressText(VelmoraTextConverting);
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_FALSE(Shown()[0].text.empty());
    EXPECT_EQ(Shown()[0].displayKind, HostDisplayProgress);
    EXPECT_EQ(Shown()[1], (CapturedText{"", HostDisplayProgress}));
}

}  // namespace
