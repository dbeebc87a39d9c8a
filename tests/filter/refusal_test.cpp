// Files that the filter would import as a wrong picture are refused through
// the real entry point with the filter's own message, before any document
// exists; and an unsupported compression is what a file is refused for,
// whatever else is wrong with it.
#include <functional>

#include "base/filter_status.h"
#include "import/import_tiff.h"
#include "tests/filter/filter_fixture.h"

using namespace testsupport;

namespace {

using Directory = std::function<void(TiffBuilder&)>;

enum class Layout { Strips, Tiles };

// A 4 by 2 image of `bits` per sample, one sample, with the entries of
// `more` after the usual ones.
std::vector<uint8_t> Image(uint16_t bits, const Directory& more, uint16_t compression = 1,
                           Layout layout = Layout::Strips) {
    TiffBuilder b;
    b.Short(TagImageWidth, {4}).Short(TagImageLength, {2}).Short(TagBitsPerSample, {bits});
    b.Short(TagCompression, {compression}).Short(TagPhotometric, {1});
    if (layout == Layout::Strips)
        b.StripOffsetsToData();
    else
        b.Long(TagTileOffsets, {8});
    more(b);
    b.Data(std::vector<uint8_t>(8, 0x5A));
    return b.Build();
}

class RefusalTest : public FilterTest {
protected:
    Status Import(const std::vector<uint8_t>& tiff) {
        const std::string source = WriteTiff(tiff);
        return ImportTIFF(output_.c_str(), ImportFlagNewFile, Module(), 0, source.c_str());
    }
    std::string output_ = dir_.File("out.doc");
};

TEST_F(RefusalTest, RefusesWithTheFiltersMessage) {
    struct Case {
        const char* name;
        std::vector<uint8_t> tiff;
        Status status;  // 0: imports
        const char* message;
    };
    const std::vector<Case> cases = {
        {"FillOrder 2, 4-bit grey", Image(4, [](TiffBuilder& b) { b.Short(TagFillOrder, {2}); }), 0x9D01,
         "Unsupported Bitmap Format"},
        {"FillOrder 2, 2-bit grey", Image(2, [](TiffBuilder& b) { b.Short(TagFillOrder, {2}); }), 0x9D01,
         "Unsupported Bitmap Format"},
        {"FillOrder 2, bilevel", Image(1, [](TiffBuilder& b) { b.Short(TagFillOrder, {2}); }), 0x9D01,
         "Unsupported Bitmap Format"},
        {"FillOrder 2, compression 2",
         Image(
             1, [](TiffBuilder& b) { b.Short(TagFillOrder, {2}); }, 2),
         0x9D01, "Unsupported Bitmap Format"},
        {"FillOrder 2, 8-bit grey", Image(8, [](TiffBuilder& b) { b.Short(TagFillOrder, {2}); }), 0, ""},
        {"signed 8-bit grey", Image(8, [](TiffBuilder& b) { b.Short(TagSampleFormat, {2}); }), 0x9D01,
         "Unsupported Bitmap Format"},
        {"unsigned 8-bit grey, said so", Image(8, [](TiffBuilder& b) { b.Short(TagSampleFormat, {1}); }), 0, ""},
        {"LONG width 70000", Image(8, [](TiffBuilder& b) { b.Long(TagImageWidth, {70000}); }), 0x9D06,
         "Bitmap Too Big"},
        {"LONG length 70000", Image(8, [](TiffBuilder& b) { b.Long(TagImageLength, {70000}); }), 0x9D06,
         "Bitmap Too Big"},
        {"zero width with rows", Image(8, [](TiffBuilder& b) { b.Short(TagImageWidth, {0}); }), 0x9D02,
         "Invalid TIFF Format"},
        {"LZW, tiled",
         Image(
             8, [](TiffBuilder&) {}, 5, Layout::Tiles),
         0x9D09, "Unsupported Compression Method"},
        {"LZW, 17 planes",
         Image(
             8, [](TiffBuilder& b) { b.Short(TagSamplesPerPixel, {17}).Short(TagPlanarConfiguration, {2}); }, 5),
         0x9D09, "Unsupported Compression Method"},
        {"LZW, a row of more than 65535 bytes",
         Image(
             8, [](TiffBuilder& b) { b.Short(TagImageWidth, {65535}).Short(TagSamplesPerPixel, {3}); }, 5),
         0x9D09, "Unsupported Compression Method"},
        {"LZW, signed",
         Image(
             8, [](TiffBuilder& b) { b.Short(TagSampleFormat, {2}); }, 5),
         0x9D09, "Unsupported Compression Method"},
        {"tiled, uncompressed",
         Image(
             8, [](TiffBuilder&) {}, 1, Layout::Tiles),
         0x9D07, "Unsupported TIFF element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t shownBefore = ShownOfKind(HostDisplayError).size();
        EXPECT_EQ(Import(c.tiff), c.status);
        const std::vector<CapturedText> shown = ShownOfKind(HostDisplayError);
        if (c.status == 0) {
            EXPECT_EQ(shown.size(), shownBefore);
            EXPECT_TRUE(FileExists(output_));
        } else {
            ASSERT_EQ(shown.size(), shownBefore + 1);
            EXPECT_EQ(shown.back().text, c.message);
            EXPECT_FALSE(FileExists(output_)) << "refused before the document is created";
        }
        if (FileExists(output_)) std::remove(output_.c_str());
        ExpectAllReleased();
    }
}

}  // namespace
