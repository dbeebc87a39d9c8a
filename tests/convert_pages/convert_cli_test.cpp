// tiffimport import end to end, converting by default: refused pages
// imported through libtiff into one document or one document each, -v and
// the report saying why each was converted, --no-convert leaving the
// filter's verdict with how --convert helps, the failure line saying why a
// conversion could not help, and no temporary file left in TMPDIR on any
// path.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

#include "base/filter_status.h"
#include "tests/convert_pages/fixtures.h"
#include "tests/support/crafted_pages.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "tests/tools/mini_json.h"
#include "tests/tools/run_program.h"
#include "tools/cli/pages/page_conversion.h"
#include "tools/document/document_reader.h"

namespace {

using testsupport::SharedPath;
using testsupport::TempDir;

struct CliCase {
    const char* name;
    std::vector<std::string> options;  // before the sources; "-o DOC" is added unless --out-dir is given
    // Under ../shared, or "wide" for a page too wide for the filter, or
    // "gapped" for an uncompressed page whose two strips have a byte between them.
    std::vector<std::string> sources;
    int exitStatus;
    const char* saying;  // part of stderr, or of stdout when it succeeds
    size_t images;       // in DOC (with -o)
};

class ConvertCommand : public ::testing::TestWithParam<CliCase> {};

TEST_P(ConvertCommand, ImportsOrSaysWhy) {
    const CliCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const bool batch = std::find(c.options.begin(), c.options.end(), "--out-dir") != c.options.end();
    if (!batch) args.insert(args.end(), {"-o", dir.File("doc.vdoc")});
    for (const std::string& source : c.sources) {
        if (source == "gapped") {
            testsupport::PageSpec gapped;
            gapped.gaps = {1};
            testsupport::WriteFile(dir.File("gapped.tif"), testsupport::BuildPage(gapped));
            args.push_back(dir.File("gapped.tif"));
            continue;
        }
        if (source != "wide") {
            args.push_back(SharedPath(source));
            continue;
        }
        convertpages::WriteFixture(convertpages::Fixture::WideGrey, dir.File("wide.tif"));
        args.push_back(dir.File("wide.tif"));
    }
    const auto run = testsupport::RunProgram(TIFFIMPORT_BUILT_TOOL, args, dir.Path());
    EXPECT_EQ(run.status, c.exitStatus) << run.err;
    EXPECT_NE((run.err + run.out).find(c.saying), std::string::npos) << run.err << run.out;
    if (!batch && c.images > 0) {
        const document::Document doc = document::ReadDocumentFile(dir.File("doc.vdoc"));
        ASSERT_FALSE(doc.damage.has_value()) << doc.damage->message;
        EXPECT_EQ(doc.images.size(), c.images);
    }
    EXPECT_TRUE(dir.Entries("tiffconvert").empty()) << "a converted page was left in TMPDIR";
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ConvertCommand,
    ::testing::Values(
        CliCase{"lzw_with_convert", {"--convert"}, {"corpus/hopper_lzw.tif"}, 0, "wrote 1 image", 1},
        CliCase{"lzw_by_default",
                {"-v"},
                {"corpus/hopper_lzw.tif"},
                0,
                "hopper_lzw.tif: imported through libtiff (LZW) into ",
                1},
        CliCase{"bigtiff_by_default",
                {"-v"},
                {"corpus/hopper_bigtiff.tif"},
                0,
                "hopper_bigtiff.tif: imported through libtiff (BigTIFF) into ",
                1},
        CliCase{"tiles_by_default",
                {"-v", "--pages", "1"},
                {"corpus/tiff_tiled_raw.tif"},
                0,
                "tiff_tiled_raw.tif page 1: imported through libtiff (tiles) into ",
                1},
        CliCase{"convert_and_no_convert",
                {"--convert", "--no-convert"},
                {"corpus/hopper_lzw.tif"},
                2,
                "--convert and --no-convert contradict each other",
                0},
        CliCase{"kinds_with_convert",
                {"--convert"},
                {"corpus/testfax4.tiff", "corpus/oregon-small-CMYK.tiff", "corpus/IndexColorPaletteTiled.tif",
                 "corpus/BigTIFF.tif", "corpus/oregon-small.tif"},
                0,
                "wrote 5 images",
                5},
        CliCase{"lzw_without_convert",
                {"--no-convert"},
                {"corpus/hopper_lzw.tif"},
                1,
                "hopper_lzw.tif: Unsupported Compression Method (status 0x9D09); --convert imports it through libtiff",
                0},
        CliCase{"tiles_without_convert",
                {"--no-convert"},
                {"corpus/tiff_tiled_raw.tif"},
                1,
                "--convert imports it through libtiff",
                0},
        // Strips with a gap between them are a layout conversion cures.
        CliCase{"strip_gap_without_convert",
                {"--no-convert"},
                {"gapped"},
                1,
                "gapped.tif: Unsupported Bitmap Format (status 0x9D01); --convert imports it through libtiff",
                0},
        CliCase{"strip_gap_by_default",
                {"-v"},
                {"gapped"},
                0,
                "gapped.tif: imported through libtiff (gaps between strips)",
                1},
        // The filter runs off the end of a BigTIFF read as classic TIFF; the
        // line says what the file is instead.
        CliCase{"bigtiff_without_convert",
                {"--no-convert"},
                {"corpus/hopper_bigtiff.tif"},
                1,
                "hopper_bigtiff.tif: a BigTIFF file (TIFF version 43), which the import filter reads only through "
                "conversion (status 0x0103); --convert imports it through libtiff",
                0},
        CliCase{"too_wide_with_convert",
                {"--convert"},
                {"wide", "corpus/hopper_g4.tif"},
                1,
                "; converting it through libtiff failed: ",
                1},
        CliCase{"batch_with_convert",
                {"--convert", "--out-dir", "out"},
                {"corpus/hopper_g4.tif", "corpus/hopper_jpg.tif"},
                0,
                "wrote 2 of 2 documents",
                0}),
    [](const ::testing::TestParamInfo<CliCase>& p) { return std::string(p.param.name); });

// The program knows the filter's codes only by number: they must be the
// filter's own refusals of compression, layout, tiles, orientation, sample
// size and plane count.
TEST(ConvertCommand, CuredRefusalsAreTheFiltersOwn) {
    const std::vector<Status> cured(std::begin(cli::RefusalsConversionMayCure),
                                    std::end(cli::RefusalsConversionMayCure));
    const std::vector<Status> filters = {StatusBadCompression, StatusUnsupportedFormat, StatusUnsupportedElement,
                                         StatusBadOrientation, StatusBadBitsPerSample,  StatusBadPlaneCount};
    EXPECT_EQ(cured, filters);
}

// Interrupted while a large page is being converted or imported, the
// program stops as interrupted (exit status 130) and the converted page is
// gone.  (A POSIX signal: Windows has no SIGINT to send another process;
// and started as it is, not in the emulator of a cross build.)
#if !defined(_WIN32) && !defined(TIFFIMPORT_TEST_EMULATOR)
TEST(ConvertCommand, AnInterruptLeavesNoConvertedPage) {
    TempDir dir;
    const std::string page = dir.File("large.tif");
    convertpages::WriteFixture(convertpages::Fixture::LargeBlank, page);
    const std::string doc = dir.File("doc.vdoc");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        freopen("/dev/null", "w", stderr);
        execl(TIFFIMPORT_BUILT_TOOL, TIFFIMPORT_BUILT_TOOL, "import", "--convert", "-o", doc.c_str(), page.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    bool signalled = false;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (!signalled && !dir.Entries("tiffconvert").empty()) {
            kill(child, SIGINT);
            signalled = true;
        }
        usleep(200);
    }
    ASSERT_TRUE(signalled) << "the import ended before its converted page was seen";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) << "status " << status;
    EXPECT_TRUE(dir.Entries("tiffconvert").empty()) << "the converted page was left in TMPDIR";
}
#endif

// A page the filter takes as it is goes to it unchanged: no hint, no
// conversion.
TEST(ConvertCommand, AcceptedPagesAreNotConverted) {
    TempDir dir;
    const auto run = testsupport::RunProgram(
        TIFFIMPORT_BUILT_TOOL,
        {"import", "--convert", "-o", dir.File("doc.vdoc"), SharedPath("corpus/oregon-small.tif")}, dir.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    const auto plain = testsupport::RunProgram(
        TIFFIMPORT_BUILT_TOOL, {"import", "-o", dir.File("plain.vdoc"), SharedPath("corpus/oregon-small.tif")},
        dir.Path());
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(testsupport::ReadFile(dir.File("doc.vdoc")), testsupport::ReadFile(dir.File("plain.vdoc")));
}

// Pages whose conversion would cost gigabytes or minutes, refused from
// their directories before a pixel is decoded, in every build alike: the
// first is 166 bytes that asked libtiff for 15 GB and four minutes (a
// 65535 x 900 page of 255 samples in one Deflate strip, its 20 bytes of
// Deflate data a stream of zeros cut short).
TEST(ConvertCommand, PagesPastTheConvertersLimitsAreRefusedBeforeDecoding) {
    using namespace testsupport;
    const std::vector<uint8_t> deflateStart = {0x78, 0x9c, 0xed, 0xc1, 0x31, 0x01, 0x00, 0x00, 0x00, 0xc2,
                                               0xa0, 0xf5, 0x4f, 0x6d, 0x0d, 0x0f, 0xa0, 0x00, 0x00, 0x00};
    constexpr uint16_t TagExtraSamples = 338, TagTileWidth = 322, TagTileLength = 323, TagTileByteCounts = 325;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* saying;
    };
    const std::vector<Case> cases = {
        {"255 samples",
         TiffBuilder()
             .Long(TagImageWidth, {65535})
             .Short(TagImageLength, {900})
             .Short(TagBitsPerSample, {8})
             .Short(TagCompression, {8})
             .Short(TagPhotometric, {1})
             .StripOffsetsToData()
             .Short(TagOrientation, {5})
             .Short(TagSamplesPerPixel, {255})
             .Long(TagRowsPerStrip, {900})
             .Long(TagStripByteCounts, {20})
             .Short(TagPlanarConfiguration, {1})
             .Data(deflateStart)
             .Build(),
         "page 1 is too big to convert: it is 65535 x 900 pixels of 255 samples, 15040282500 samples in all; the "
         "converter takes at most 4294967296 samples (pixels x samples per pixel) a page"},
        {"a strip of 275 MB",
         TiffBuilder()
             .Long(TagImageWidth, {65535})
             .Short(TagImageLength, {2100})
             .Short(TagBitsPerSample, {8, 8})
             .Short(TagCompression, {8})
             .Short(TagPhotometric, {1})
             .StripOffsetsToData()
             .Short(TagSamplesPerPixel, {2})
             .Long(TagRowsPerStrip, {2100})
             .Long(TagStripByteCounts, {20})
             .Short(TagExtraSamples, {2})
             .Data(deflateStart)
             .Build(),
         "it is 65535 x 2100 pixels of 2 samples, each strip 275247000 bytes decoded; the converter decodes a strip "
         "of at most 268435456 bytes"},
        {"a tile of 269 MB",
         TiffBuilder()
             .Long(TagImageWidth, {16400})
             .Long(TagImageLength, {16400})
             .Short(TagBitsPerSample, {8})
             .Short(TagCompression, {8})
             .Short(TagPhotometric, {1})
             .Short(TagSamplesPerPixel, {1})
             .Long(TagTileWidth, {16400})
             .Long(TagTileLength, {16400})
             .Raw(TagTileOffsets, TypeLong, 1, {8, 0, 0, 0})
             .Long(TagTileByteCounts, {20})
             .Build(),
         "it is 16400 x 16400 pixels of 1 sample, each tile 268960000 bytes decoded; the converter decodes a tile of "
         "at most 268435456 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir.File("page.tif"), c.file);
        const auto import =
            RunProgram(TIFFIMPORT_BUILT_TOOL, {"import", "--convert", "-o", dir.File("doc.vdoc"), dir.File("page.tif")},
                       dir.Path());
        EXPECT_EQ(import.status, 1) << import.err;
        EXPECT_NE(import.err.find(c.saying), std::string::npos) << import.err;
        EXPECT_FALSE(FileExists(dir.File("doc.vdoc")));
        const auto info = RunProgram(TIFFIMPORT_BUILT_TOOL, {"info", dir.File("page.tif")}, dir.Path());
        EXPECT_NE(info.out.find(c.saying), std::string::npos) << info.out << info.err;
        EXPECT_TRUE(dir.Entries("tiffconvert").empty()) << "a converted page was left in TMPDIR";
    }
}

// The report says of each source why its pages went through libtiff and
// what libtiff warned of; the warning is said on stderr too, and --strict
// refuses such a page, naming the warning.
TEST(ConvertCommand, TheReportSaysWhyAndWhatLibtiffWarnedOf) {
    TempDir dir;
    const std::string fax = SharedPath("corpus/testfax3_bug54_1dnoEOL.tif");
    const auto run =
        testsupport::RunProgram(TIFFIMPORT_BUILT_TOOL,
                                {"import", "--report", "-", "-o", dir.File("doc.vdoc"),
                                 SharedPath("corpus/hopper_lzw.tif"), fax, SharedPath("corpus/oregon-small.tif")},
                                dir.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string warning = "Premature EOL at line 0 of strip 0 (got 0, expected 1728)";
    EXPECT_NE(run.err.find("testfax3_bug54_1dnoEOL.tif page 1: imported with libtiff's warning: " + warning),
              std::string::npos)
        << run.err;
    struct Line {
        const char* converted;
        std::string warning;
    };
    const Line expected[] = {{"LZW", ""}, {"CCITT Group 3", warning}, {"", ""}};
    size_t n = 0;
    for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1, ++n) {
        const auto line = minijson::Parse(run.out.substr(at, end - at));
        ASSERT_TRUE(line.has_value()) << run.out;
        ASSERT_LT(n, std::size(expected));
        EXPECT_EQ((*line)["converted"].text, expected[n].converted);
        EXPECT_EQ((*line)["warning"].text, expected[n].warning);
    }
    EXPECT_EQ(n, std::size(expected)) << run.out;

    const auto strict = testsupport::RunProgram(TIFFIMPORT_BUILT_TOOL,
                                                {"import", "--strict", "-o", dir.File("strict.vdoc"), fax}, dir.Path());
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(
        strict.err.find("(status 0x9D09); libtiff decodes it only with a warning, which --strict refuses: " + warning),
        std::string::npos)
        << strict.err;
    EXPECT_TRUE(dir.Entries("strict.vdoc").empty());
    EXPECT_TRUE(dir.Entries("tiffconvert").empty());
}

}  // namespace
