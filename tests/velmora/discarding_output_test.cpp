// Discarding outputs: every call the filter makes on its document gives on
// a discarding output what it gives on a file on disk (statuses, sizes, the
// 4 GiB limits), except that what was written cannot be read back; the size
// is the output's, its names never reach the file system, and it comes and
// goes through the host's calls only.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/velmora/disk_files.h"
#include "velmora/velmora.h"

namespace {

using velmoratest::Bytes;

constexpr uint32_t kLastOffset = 0xFFFFFFFFu;  // no byte may lie here or past it

class DiscardingOutput : public ::testing::Test {
protected:
    void TearDown() override {
        for (const std::string& name : names_) EXPECT_EQ(VelmoraRemoveDiscardingOutput(name.c_str()), 0);
        EXPECT_EQ(VelmoraOpenFileCount(), 0u);
    }
    std::string Add() {
        char name[64] = "garbage";
        EXPECT_EQ(VelmoraAddDiscardingOutput(name, sizeof name), 0);
        names_.emplace_back(name);
        return name;
    }
    static uint32_t SizeOf(HostFile file) {
        uint32_t size = 0;
        EXPECT_EQ(HostFileSize(file, &size), 0);
        return size;
    }
    testsupport::TempDir dir_;
    std::vector<std::string> names_;
};

struct Step {
    enum Kind { Seek, Write, Read } kind;
    uint32_t value;     // the offset, or how many bytes
    Status status;      // what a file on disk gives
    Status discarding;  // what the discarding output gives where it differs, else 0
    uint32_t size;      // the size after the step
};

struct StepCase {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

// Each case is made on a new file on disk and on a new discarding output.
const StepCase StepCases[] = {
    {"WritesAdvanceAndExtend", {{Step::Write, 10, 0, 0, 10}, {Step::Write, 6, 0, 0, 16}}},
    // The filter's final header: back to it, rewritten, then on at the end.
    {"RewriteBehindTheEndKeepsTheSize",
     {{Step::Write, 100, 0, 0, 100},
      {Step::Seek, 2, 0, 0, 100},
      {Step::Write, 20, 0, 0, 100},
      {Step::Seek, 100, 0, 0, 100},
      {Step::Write, 4, 0, 0, 104}}},
    {"RewriteAcrossTheEndExtends", {{Step::Write, 10, 0, 0, 10}, {Step::Seek, 6, 0, 0, 10}, {Step::Write, 8, 0, 0, 14}}},
    {"SeekPastTheEndGrowsNothing", {{Step::Seek, 1000, 0, 0, 0}}},
    {"WriteAfterAGapCountsTheGap", {{Step::Seek, 50, 0, 0, 0}, {Step::Write, 2, 0, 0, 52}}},
    {"WriteEndingAtTheLastOffsetIsTaken", {{Step::Seek, kLastOffset - 16, 0, 0, 0}, {Step::Write, 16, 0, 0, kLastOffset}}},
    {"WritePassingFourGiBIsRefusedAndChangesNothing",
     {{Step::Seek, kLastOffset - 16, 0, 0, 0},
      {Step::Write, 17, VelmoraFileTooLarge, 0, 0},
      {Step::Write, 16, 0, 0, kLastOffset},
      {Step::Write, 1, VelmoraFileTooLarge, 0, kLastOffset}}},
    {"EmptyWriteAtTheLastOffsetIsNothing", {{Step::Seek, kLastOffset, 0, 0, 0}, {Step::Write, 0, 0, 0, 0}}},
    {"ReadPastTheEndFails", {{Step::Write, 4, 0, 0, 4}, {Step::Seek, 2, 0, 0, 4}, {Step::Read, 4, VelmoraEndOfFile, 0, 4}}},
    {"ReadOfWrittenBytesIsRefused",
     {{Step::Write, 4, 0, 0, 4}, {Step::Seek, 0, 0, 0, 4}, {Step::Read, 4, 0, VelmoraAccessDenied, 4}}},
};

class DiscardingSteps : public DiscardingOutput, public ::testing::WithParamInterface<StepCase> {};

TEST_P(DiscardingSteps, GiveWhatAFileOnDiskGives) {
    const std::string disk = dir_.File("document");
    HostFile files[2] = {};
    ASSERT_EQ(HostFileCreate(disk.c_str(), HostFileNewFile, &files[0]), 0);
    ASSERT_EQ(HostFileCreate(Add().c_str(), HostFileNewFile, &files[1]), 0);
    const Bytes bytes = velmoratest::Pattern(100);
    Bytes into(100);
    for (const Step& step : GetParam().steps) {
        for (int which = 0; which < 2; ++which) {
            const bool discarding = which == 1;
            const Status expected = discarding && step.discarding != 0 ? step.discarding : step.status;
            Status got = 0;
            if (step.kind == Step::Seek) got = HostFileSeek(files[which], step.value);
            // The bytes of a write past the pattern do not matter: a write
            // that large is refused before it reads them.
            if (step.kind == Step::Write) got = HostFileWrite(files[which], bytes.data(), step.value);
            if (step.kind == Step::Read) got = HostFileRead(files[which], into.data(), step.value);
            EXPECT_EQ(got, expected) << (discarding ? "discarding" : "disk") << ", step " << step.kind << " " << step.value;
            EXPECT_EQ(SizeOf(files[which]), step.size) << (discarding ? "discarding" : "disk");
        }
    }
    for (HostFile file : files) EXPECT_EQ(HostFileClose(file), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DiscardingSteps, ::testing::ValuesIn(StepCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The size is the output's: kept between openings and seen by every handle,
// emptied by a create as a file is truncated.
TEST_F(DiscardingOutput, SizeIsTheOutputsAndCreateEmptiesIt) {
    const std::string name = Add();
    const Bytes bytes = velmoratest::Pattern(30);
    HostFile first = 0, second = 0;
    ASSERT_EQ(HostFileCreate(name.c_str(), HostFileNewFile, &first), 0);
    ASSERT_EQ(HostFileWrite(first, bytes.data(), 30), 0);
    ASSERT_EQ(HostFileOpenWrite(name.c_str(), &second), 0);
    EXPECT_EQ(SizeOf(second), 30u);
    ASSERT_EQ(HostFileSeek(second, 30), 0);
    ASSERT_EQ(HostFileWrite(second, bytes.data(), 10), 0);
    EXPECT_EQ(SizeOf(first), 40u);
    EXPECT_EQ(HostFileClose(first), 0);
    EXPECT_EQ(HostFileClose(second), 0);
    ASSERT_EQ(HostFileOpenWrite(name.c_str(), &first), 0);
    EXPECT_EQ(SizeOf(first), 40u);
    EXPECT_EQ(HostFileClose(first), 0);
    ASSERT_EQ(HostFileCreate(name.c_str(), HostFileNewFile, &first), 0);
    EXPECT_EQ(SizeOf(first), 0u);
    EXPECT_EQ(HostFileClose(first), 0);
    EXPECT_FALSE(std::filesystem::exists(name));
}

// The converter's own check of the document's end, as on a file a few
// bytes short of 4 GiB (convert_bitmap_test): 20 bytes are left after an
// odd size, for a pad, the 14-byte prefix and 5 pixel bytes.
TEST_F(DiscardingOutput, ConverterRefusesARecordPassingFourGiB) {
    const Bytes pixels(64, 0x55);
    char sourceName[64];
    ASSERT_EQ(VelmoraAddMemorySourceView(pixels.data(), static_cast<uint32_t>(pixels.size()), sourceName,
                                         sizeof sourceName),
              0);
    const uint32_t size = kLastOffset - 20;
    for (const auto& [width, status] : {std::pair<uint16_t, Status>{6, VelmoraOutputTooLarge}, {5, 0}}) {
        HostFile source = 0, output = 0;
        ASSERT_EQ(HostFileOpenRead(sourceName, &source), 0);
        ASSERT_EQ(HostFileCreate(Add().c_str(), HostFileNewFile, &output), 0);
        ASSERT_EQ(HostFileSeek(output, size - 1), 0);
        const uint8_t last = 0;
        ASSERT_EQ(HostFileWrite(output, &last, 1), 0);
        uint16_t conversions = 0, colors = 0, secondaries = 0;
        HostMem colorTable = 0, secondaryTable = 0;
        EXPECT_EQ(HostConvertBitmap(source, output, 0, width, 1, 1, 8, 1, 1, &conversions, &colorTable,
                                    &secondaryTable, &colors, &secondaries, 1),
                  status)
            << width;
        EXPECT_EQ(SizeOf(output), status == 0 ? size + 1 + 14 + 5 : size) << width;
        if (colorTable != 0) { EXPECT_EQ(HostMemFree(colorTable), 0); }
        if (secondaryTable != 0) { EXPECT_EQ(HostMemFree(secondaryTable), 0); }
        EXPECT_EQ(HostFileClose(source), 0);
        EXPECT_EQ(HostFileClose(output), 0);
    }
    EXPECT_EQ(VelmoraRemoveSourceView(sourceName), 0);
}

// A name opens an output only while it is registered, only for writing,
// and is never a file: no other call and no unregistered name reaches it.
TEST_F(DiscardingOutput, NamesOpenNothingElse) {
    const std::string name = Add();
    EXPECT_EQ(name.rfind(VELMORA_SOURCE_VIEW_PREFIX, 0), 0u);
    EXPECT_NE(name, Add());
    HostFile file = 0;
    EXPECT_EQ(HostFileOpenRead(name.c_str(), &file), VelmoraAccessDenied);
    EXPECT_EQ(HostFileDelete(name.c_str()), VelmoraAccessDenied);
    const std::string unregistered = std::string(VELMORA_SOURCE_VIEW_PREFIX) + "discard-0";
    EXPECT_EQ(HostFileCreate(unregistered.c_str(), HostFileNewFile, &file), VelmoraAccessDenied);
    EXPECT_EQ(HostFileOpenWrite(unregistered.c_str(), &file), VelmoraAccessDenied);

    // A handle outlives the name; the name then opens nothing.
    ASSERT_EQ(HostFileCreate(name.c_str(), HostFileNewFile, &file), 0);
    ASSERT_EQ(VelmoraRemoveDiscardingOutput(name.c_str()), 0);
    names_.erase(names_.begin());
    EXPECT_EQ(VelmoraRemoveDiscardingOutput(name.c_str()), VelmoraFileNotFound);
    const uint8_t byte = 1;
    EXPECT_EQ(HostFileWrite(file, &byte, 1), 0);
    EXPECT_EQ(SizeOf(file), 1u);
    EXPECT_EQ(HostFileClose(file), 0);
    HostFile again = 0;
    EXPECT_EQ(HostFileOpenWrite(name.c_str(), &again), VelmoraAccessDenied);
    EXPECT_EQ(again, 0u);
    EXPECT_TRUE(dir_.Entries().empty());
}

TEST_F(DiscardingOutput, NameThatDoesNotFitIsRefused) {
    char name[16] = "garbage";
    EXPECT_EQ(VelmoraAddDiscardingOutput(name, sizeof name), VelmoraPathTooLong);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(VelmoraAddDiscardingOutput(nullptr, 64), VelmoraBadArgument);
    EXPECT_EQ(VelmoraRemoveDiscardingOutput(nullptr), VelmoraBadArgument);
}

}  // namespace
