// A build without libtiff: the import is the filter's alone, --convert says
// it is not there and imports nothing rather than quietly ignoring the
// option.
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "tests/tools/run_program.h"

namespace {

using namespace testsupport;

TEST(ConvertUnavailable, SaysSoAndImportsNothing) {
    TempDir dir;
    const auto run =
        RunProgram(TIFFIMPORT_BUILT_TOOL, {"import", "--convert", "-o", "doc.vdoc", "page.tif"}, dir.Path());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("--convert is not available in this build"), std::string::npos) << run.err;
    EXPECT_TRUE(dir.Entries("doc.vdoc").empty());
}

// Without the option a page the filter refuses gets the filter's refusal,
// with no word of a conversion this build cannot make.
TEST(ConvertUnavailable, TheDefaultIsTheFilterAlone) {
    TempDir dir;
    WriteFile(dir.File("lzw.tif"), TiffBuilder()
                                       .Short(TagImageWidth, {3})
                                       .Short(TagImageLength, {2})
                                       .Short(TagBitsPerSample, {8})
                                       .Short(TagCompression, {5})
                                       .Short(TagPhotometric, {1})
                                       .StripOffsetsToData()
                                       .Short(TagRowsPerStrip, {2})
                                       .Long(TagStripByteCounts, {6})
                                       .Data({0, 40, 80, 120, 160, 200})
                                       .Build());
    const auto run = RunProgram(TIFFIMPORT_BUILT_TOOL, {"import", "-o", "doc.vdoc", "lzw.tif"}, dir.Path());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("lzw.tif: Unsupported Compression Method (status 0x9D09)"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("convert"), std::string::npos) << run.err;
    EXPECT_TRUE(dir.Entries("doc.vdoc").empty());
}

}  // namespace
