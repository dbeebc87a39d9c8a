// Every file of ../shared/corpus either imports or comes back with the status
// its first directory calls for, and the user sees the matching message.
// The expected outcomes follow from the acceptance rules applied to each
// file's directory (as tiffdump shows it), not from running the import.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/filter_module.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "velmora/velmora.h"

namespace {

using testsupport::FilterModule;
using testsupport::StatusCapture;
using testsupport::TempDir;

struct Outcome {
    const char* file;
    Status status;        // as ImportTIFF returns it
    const char* message;  // shown to the user, or nullptr for none
};

constexpr const char* kCompression = "Unsupported Compression Method";
constexpr const char* kFormat = "Unsupported Bitmap Format";

const Outcome kOutcomes[] = {
    {"1pagefax.tif", 0, nullptr},  // compression 2, bilevel
    // A BigTIFF header: bytes 4 to 7 read as the directory offset 8, where the
    // 8-byte offset's low half gives 12304 entries; the walk runs off the end.
    {"BigTIFF.tif", VelmoraEndOfFile, nullptr},
    {"Classic.tif", 0, nullptr},                         // no Compression tag: 1
    {"Imaging247.TIFF", 0x8000 | 0x1D09, kCompression},  // PackBits
    {"Imaging265.tiff", 0x8000 | 0x1D01, kFormat},       // planar RGB, 24 bits per pixel
    {"IndexColorPalette.tif", 0, nullptr},
    {"IndexColorPaletteTiled.tif", 0x8000 | 0x1D07, "Unsupported TIFF element"},  // tiles, no strips
    {"Sample64BitFloatingPointPix451x337.tiff", 0x8000 | 0x1D05, "Invalid TIFF 6.0 field : Bits per sample"},
    {"bad-interoperability.tiff", 0, nullptr},  // 2x2 bilevel, BitsPerSample absent: 1
    {"bad-offsets-lengths.tiff", 0, nullptr},   // its strip still lies inside the file
    {"matthew2.tif", 0, nullptr},
    {"minisblack-1c-16b.tiff", 0x8000 | 0x1D01, kFormat},
    {"minisblack-1c-8b.tiff", 0, nullptr},
    {"minisblack-2c-8b-alpha.tiff", 0x8000 | 0x1D09, kCompression},
    {"miniswhite-1c-1b.tiff", 0, nullptr},
    {"no-compression-tag.tiff", 0x8000 | 0x1D01, kFormat},  // RGBA: 32 bits per pixel
    {"oregon-small-CCITT-T.4-1D-fill.tiff", 0x8000 | 0x1D09, kCompression},
    {"oregon-small-CMYK.tiff", 0x8000 | 0x1D09, kCompression},
    {"oregon-small.tif", 0, nullptr},
    {"palette-1c-1b.tiff", 0x8000 | 0x1D01, kFormat},
    {"palette-1c-4b.tiff", 0, nullptr},
    {"palette-1c-8b.tiff", 0, nullptr},
    {"quad-lzw-compat.tiff", 0x8000 | 0x1D09, kCompression},
    {"rgb-3c-16b.tiff", 0x8000 | 0x1D01, kFormat},
    {"rgb-3c-8b.tiff", 0, nullptr},
    {"test_ifd_loop_to_self.tif", 0, nullptr},  // only the first directory is read
    {"test_two_ifds.tif", 0, nullptr},
    {"testfax3_bug54_1dnoEOL.tif", 0x8000 | 0x1D09, kCompression},
    {"testfax4.tiff", 0x8000 | 0x1D09, kCompression},
};

class CorpusOutcome : public ::testing::TestWithParam<Outcome> {};

TEST_P(CorpusOutcome, ImportsOrShowsItsMessage) {
    const Outcome& expected = GetParam();
    TempDir dir;
    FilterModule filter;
    StatusCapture capture;
    const std::string document = dir.File("out.vdoc");

    const Status status = filter.Import(document, 1, testsupport::SharedPath(std::string("corpus/") + expected.file));

    EXPECT_EQ(status, expected.status) << std::hex << "got 0x" << status;
    if (expected.message != nullptr) {
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{expected.message});
    } else {
        EXPECT_TRUE(capture.Messages().empty());
    }
    // A refused file never creates the document.
    EXPECT_EQ(testsupport::FileExists(document), status == 0);
    EXPECT_EQ(VelmoraOpenFileCount(), 0u);
    EXPECT_EQ(VelmoraLiveBlockCount(), 0u);
    EXPECT_TRUE(dir.Entries("~tiff").empty());
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusOutcome, ::testing::ValuesIn(kOutcomes), [](const auto& test) {
    std::string name = test.param.file;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

}  // namespace
