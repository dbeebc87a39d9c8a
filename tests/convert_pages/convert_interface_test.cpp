// The conversion library's C interface: failures with their results and
// messages and nothing left behind, the temporary file's place, mode and
// removal, and the judgement of which pages need converting.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/convert_pages/fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "tools/convert/tiff_convert.h"

// Calls the conversion functions directly in the test process and checks what they return, what
// they write into the caller's buffers and what they leave on disk. A typical test makes a
// TempDir, converts a page from the shared corpus or one built on the spot, then asks the folder
// for its tiffconvert entries. A converted file stays there until it is removed by name, by the
// guard object or by the call that removes all of them, so a test that is given one also removes
// it. The temporary folder is found through an environment variable, which the whole process
// shares.
extern "C" int ConvertAndRemoveFromC(const char* source, char* message, size_t messageCapacity);

namespace {

using testsupport::SharedPath;
using testsupport::TempDir;

// One call that must fail. The case table is built before any test has its folder, so a case holds
// a function that makes its source later, inside the folder the test hands it.
struct FailureCase {
    const char* name;
    std::function<std::string(const TempDir&)> source;  // makes the source, returns its path
    // Counted from 0, while messages count from 1: page 3 is reported as "there is no page 4".
    uint32_t page;
    // The size the call is told its path buffer has; 0 stands for having no buffer at all.
    size_t capacity;
    int result;
    const char* saying;  // part of the message
};

std::string Shared(const char* relative) { return SharedPath(relative); }

// Empty, since it only ties the parameter type to the suite. The instantiated tests run as
// Interface/ConvertFailures, apart from the plain TEST(ConvertFailures, ...) ones below, so a
// filter for one name pattern may miss the other.
class ConvertFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConvertFailures, SayWhyAndLeaveNothing) {
    const FailureCase& c = GetParam();
    TempDir dir;
    const std::string source = c.source(dir);
    // One byte more than the call is told of, so that data() points at a real element even when
    // the capacity is 0. The 'x' filling makes the later check for '\0' meaningful: the terminator
    // can only have come from the call.
    std::vector<char> temp(c.capacity + 1, 'x');
    char message[1024];
    const int result = TiffConvertPage(source.c_str(), c.page, temp.data(), c.capacity, message, sizeof message);
    EXPECT_EQ(result, c.result) << message;
    EXPECT_NE(std::string(message).find(c.saying), std::string::npos) << message;
    // A failed call must leave an empty path, so that a caller cannot take old buffer contents for
    // a file name. With capacity 0 there is no byte the call may write, so nothing is checked.
    if (c.capacity > 0) { EXPECT_EQ(temp[0], '\0'); }
    EXPECT_TRUE(dir.Entries("tiffconvert").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Interface, ConvertFailures,
    ::testing::Values(FailureCase{"missing_file", [](const TempDir& d) { return d.File("absent.tif"); }, 0, 256,
                                  TIFF_CONVERT_UNREADABLE, "absent.tif: libtiff cannot read it"},
                      FailureCase{"not_a_tiff",
                                  [](const TempDir& d) {
                                      // The unnamed stream is destroyed at the end of this
                                      // statement, which flushes and closes the file before its
                                      // path is returned and read.
                                      std::ofstream(d.File("notes.tif")) << "just some text, no TIFF header";
                                      return d.File("notes.tif");
                                  },
                                  0, 256, TIFF_CONVERT_UNREADABLE, "notes.tif: libtiff cannot read it"},
                      FailureCase{"page_past_the_end", [](const TempDir&) { return Shared("corpus/hopper_lzw.tif"); },
                                  3, 256, TIFF_CONVERT_NO_SUCH_PAGE, "there is no page 4 (the file has 1)"},
                      FailureCase{"wider_than_the_filter_takes",
                                  [](const TempDir& d) {
                                      convertpages::WriteFixture(convertpages::Fixture::WideGrey, d.File("wide.tif"));
                                      return d.File("wide.tif");
                                  },
                                  0, 256, TIFF_CONVERT_TOO_BIG,
                                  "wide.tif page 1 is 70000 x 2 pixels; the filter takes at most"},
                      FailureCase{"path_buffer_too_small",
                                  [](const TempDir&) { return Shared("corpus/hopper_lzw.tif"); }, 0, 8,
                                  TIFF_CONVERT_BAD_ARGUMENT, "holds 8 bytes"},
                      FailureCase{"no_path_buffer", [](const TempDir&) { return Shared("corpus/hopper_lzw.tif"); }, 0,
                                  0, TIFF_CONVERT_BAD_ARGUMENT, "no buffer"}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

// Bilevel tiles 3 pixels wide (TIFF 6.0 wants multiples of 16) end inside
// a byte: refused, never pieced together past the row.
std::vector<uint8_t> NarrowTiles(uint32_t dataOffset) {
    // A width of 40 in tiles of 3 takes 14 tiles, as 13 cover only 39 pixels, and the 2 rows fit
    // in one tile's height. Each tile row of 3 bits fills one byte, so a tile is 2 bytes and the
    // data is 14 x 2 = 28 bytes. These numbers, the loop and the Data call must change together.
    constexpr uint16_t TagTileWidth = 322, TagTileLength = 323, TagTileOffsets = 324, TagTileByteCounts = 325;
    std::vector<uint32_t> offsets, counts;
    for (uint32_t t = 0; t < 14; ++t) {
        offsets.push_back(dataOffset + 2 * t);
        counts.push_back(2);
    }
    return testsupport::TiffBuilder()
        .Short(testsupport::TagImageWidth, {40})
        .Short(testsupport::TagImageLength, {2})
        .Short(testsupport::TagBitsPerSample, {1})
        .Short(testsupport::TagCompression, {1})
        .Short(testsupport::TagPhotometric, {1})
        .Long(TagTileWidth, {3})
        .Long(TagTileLength, {2})
        .Long(TagTileOffsets, offsets)
        .Long(TagTileByteCounts, counts)
        .Data(std::vector<uint8_t>(28, 0xA5))
        .Build();
}

TEST(ConvertFailures, TilesThatEndInsideAByteAreRefused) {
    TempDir dir;
    // The tile offsets must be known before the file can be built, so it is built twice. The first
    // build, with offset 0, serves only to measure: the offsets change in value but not in number
    // or type, so the size stays the same, and taking off the 28 data bytes gives where the data
    // starts.
    const auto dataOffset = static_cast<uint32_t>(NarrowTiles(0).size() - 28);  // the data comes last
    testsupport::WriteFile(dir.File("narrow.tif"), NarrowTiles(dataOffset));
    char temp[256];
    char message[1024];
    EXPECT_EQ(TiffConvertPage(dir.File("narrow.tif").c_str(), 0, temp, sizeof temp, message, sizeof message),
              TIFF_CONVERT_UNSUPPORTED);
    EXPECT_NE(std::string(message).find("tiles are 3 pixels wide"), std::string::npos) << message;
    EXPECT_TRUE(dir.Entries("tiffconvert").empty());
}

#ifdef _WIN32
constexpr const char* TempVariable = "TMP";  // what GetTempPath reads first
void SetTempVariable(const std::string& value) { _putenv_s(TempVariable, value.c_str()); }
#else
constexpr const char* TempVariable = "TMPDIR";
// The last argument makes setenv replace a value that is already there. The change holds for the
// whole process, so it must not be made while other threads are converting.
void SetTempVariable(const std::string& value) { setenv(TempVariable, value.c_str(), 1); }
#endif

TEST(ConvertFailures, UnwritableTemporaryFolderSaysSetTmpdir) {
    TempDir dir;
    // Only the path is formed and the folder is never created, so opening a temporary file there
    // has to fail.
    const std::string missing = dir.File("no-such-folder");
    SetTempVariable(missing);
    char temp[256];
    char message[1024];
    EXPECT_EQ(TiffConvertPage(Shared("corpus/hopper_lzw.tif").c_str(), 0, temp, sizeof temp, message, sizeof message),
              TIFF_CONVERT_WRITE_FAILED);
    EXPECT_NE(std::string(message).find(std::string("set ") + TempVariable), std::string::npos) << message;
    // Puts a usable folder back for whatever runs next in this process. The checks above are
    // EXPECTs, which carry on after a failure; an ASSERT there would return early and skip this.
    SetTempVariable(dir.Path());
}

TEST(ConvertTemporaryFile, IsPrivateInTmpdirAndRemovedOnlyByItsMaker) {
    TempDir dir;
    char temp[4096];
    char message[1024];
    ASSERT_EQ(TiffConvertPage(Shared("corpus/hopper_g4.tif").c_str(), 0, temp, sizeof temp, message, sizeof message),
              TIFF_CONVERT_OK)
        << message;
    const std::string path = temp;
    // rfind with position 0 can match only at the start, so this tests that the path begins with
    // the folder and the prefix. The test does not set the variable itself: it relies on TempDir
    // having pointed it at this folder.
    EXPECT_EQ(path.rfind(dir.Path() + "/tiffconvert-", 0), 0u) << path;
    struct stat info {};
    ASSERT_EQ(stat(temp, &info), 0);
#ifndef _WIN32  // Windows files have no mode bits for others
    // Read and write for the owner and nothing for group or others; the mask drops the file type
    // bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif

    // A path the library did not make is never removed.
    const std::string foreign = dir.File("tiffconvert-mine.tif");
    // The name has the library's own prefix and lies in the same folder, so a removal that went by
    // the look of the name would wrongly delete it.
    std::ofstream(foreign) << "x";
    EXPECT_EQ(TiffConvertRemoveTemporary(foreign.c_str()), -1);
    EXPECT_EQ(stat(foreign.c_str(), &info), 0);

    EXPECT_EQ(TiffConvertRemoveTemporary(temp), 0);
    EXPECT_NE(stat(temp, &info), 0);
    EXPECT_EQ(TiffConvertRemoveTemporary(temp), -1) << "forgotten once removed";
}

// A page whose pixels come to at most the limit comes back in memory as the
// very file TiffConvertPageEx writes, leaving nothing in the temporary
// folder; one byte of pixels more and it goes to a file, as before.
TEST(ConvertInMemory, HoldsTheFileTiffConvertPageWritesUpToTheLimit) {
    TempDir dir;
    const std::string source = Shared("corpus/hopper_g4.tif");
    char temp[4096];
    char warning[512];
    char message[1024];
    ASSERT_EQ(TiffConvertPageEx(source.c_str(), 0, 0, temp, sizeof temp, warning, sizeof warning, message,
                                sizeof message),
              TIFF_CONVERT_OK)
        << message;
    const std::vector<uint8_t> written = testsupport::ReadFile(temp);
    TIFF* tif = TIFFOpen(temp, "r");
    ASSERT_NE(tif, nullptr);
    // The size of one strip serves as the size of the page's pixels, which holds only while the
    // converted page is written as a single strip. Both limits below are derived from it.
    const auto pixelBytes = static_cast<size_t>(TIFFStripSize(tif));
    TIFFClose(tif);
    EXPECT_EQ(TiffConvertRemoveTemporary(temp), 0);

    void* bytes = nullptr;
    size_t size = 0;
    // The limit equals the pixel size exactly, which must still count as fitting. The file
    // returned is larger than the limit, since it also has a header and directory: the limit is on
    // pixels, not on the file.
    ASSERT_EQ(TiffConvertPageInMemory(source.c_str(), 0, 0, pixelBytes, &bytes, &size, temp, sizeof temp, warning,
                                      sizeof warning, message, sizeof message),
              TIFF_CONVERT_OK)
        << message;
    ASSERT_NE(bytes, nullptr);
    const auto* kept = static_cast<const uint8_t*>(bytes);
    EXPECT_EQ(std::vector<uint8_t>(kept, kept + size), written);
    EXPECT_STREQ(temp, "");
    EXPECT_EQ(dir.Entries("tiffconvert"), std::vector<std::string>{});
    TiffConvertFreePage(bytes);

    // bytes still holds the pointer just freed and size the old length, so the null and 0 expected
    // below show that the call resets both when it writes a file instead.
    ASSERT_EQ(TiffConvertPageInMemory(source.c_str(), 0, 0, pixelBytes - 1, &bytes, &size, temp, sizeof temp, warning,
                                      sizeof warning, message, sizeof message),
              TIFF_CONVERT_OK)
        << message;
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(testsupport::ReadFile(temp), written);
    EXPECT_EQ(TiffConvertRemoveTemporary(temp), 0);

    EXPECT_EQ(TiffConvertPageInMemory(source.c_str(), 0, 0, pixelBytes, nullptr, &size, temp, sizeof temp, warning,
                                      sizeof warning, message, sizeof message),
              TIFF_CONVERT_BAD_ARGUMENT);
    EXPECT_NE(std::string(message).find("TiffConvertPageInMemory"), std::string::npos) << message;
    // Freeing null must be harmless, so callers can free without first asking whether the page
    // came in memory or in a file.
    TiffConvertFreePage(nullptr);
}

// One opening of the source gives what the two calls give: the reason of
// TiffPageConversionReason and the result, message, warning and bytes of
// TiffConvertPageInMemory, for every kind of page in the shared corpus
// (converted, taken as it is, refused, several pages, a later page).
TEST(ConvertWithReason, GivesWhatTheTwoCallsGive) {
    TempDir dir;
    std::vector<std::pair<std::string, uint32_t>> pages;
    // Takes the first page of each file, whatever the folder holds, so a file added to the corpus
    // is covered without a change here. The order is unspecified, and the trace below names the
    // page that failed.
    for (const auto& entry : std::filesystem::directory_iterator(Shared("corpus")))
        if (entry.path().extension() != ".md") pages.emplace_back(entry.path().string(), 0);
    pages.emplace_back(Shared("corpus/multipage.tiff"), 2);
    pages.emplace_back(Shared("corpus/g4-multi.tiff"), 1);
    pages.emplace_back(Shared("corpus/hopper_lzw.tif"), 5);  // no such page
    for (const auto& [source, page] : pages) {
        SCOPED_TRACE(source + " page " + std::to_string(page + 1));
        char reason[256], reasonThen[256], temp[4096], warning[512], message[1024], messageThen[1024];
        (void)TiffPageConversionReason(source.c_str(), page, reason, sizeof reason, message, sizeof message);
        void* bytes = nullptr;
        size_t size = 0;
        // The limit is 4 x 2^20 = 4194304 bytes of pixels; a larger page comes back as a file.
        const int separate = TiffConvertPageInMemory(source.c_str(), page, 0, size_t{4} << 20, &bytes, &size, temp,
                                                     sizeof temp, warning, sizeof warning, message, sizeof message);
        // On a failure or a page written to a file, bytes is expected to be null and size 0, which
        // gives an empty vector. For pages in files the comparison below therefore shows only that
        // both calls chose a file, not that the contents agree.
        const std::vector<uint8_t> converted(static_cast<const uint8_t*>(bytes),
                                             static_cast<const uint8_t*>(bytes) + size);
        // Copied because the second call writes into the same warning buffer.
        const std::string warned = warning;
        TiffConvertFreePage(bytes);
        if (temp[0] != '\0') { EXPECT_EQ(TiffConvertRemoveTemporary(temp), 0); }
        const int together =
            TiffConvertPageWithReason(source.c_str(), page, 0, size_t{4} << 20, &bytes, &size, temp, sizeof temp,
                                      reasonThen, sizeof reasonThen, warning, sizeof warning, messageThen,
                                      sizeof messageThen);
        EXPECT_EQ(together, separate);
        EXPECT_STREQ(messageThen, message);
        EXPECT_EQ(warning, warned);
        EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size),
                  converted);
        TiffConvertFreePage(bytes);
        if (temp[0] != '\0') { EXPECT_EQ(TiffConvertRemoveTemporary(temp), 0); }
        // The reasons are compared only on success; for a refused page the test makes no demand on
        // them.
        if (together == TIFF_CONVERT_OK) { EXPECT_STREQ(reasonThen, reason); }
        EXPECT_EQ(dir.Entries("tiffconvert"), std::vector<std::string>{});
    }
    char temp[256], reason[64], message[256];
    size_t size = 0;
    EXPECT_EQ(TiffConvertPageWithReason(Shared("corpus/hopper_lzw.tif").c_str(), 0, 0, 1, nullptr, &size, temp,
                                        sizeof temp, reason, sizeof reason, nullptr, 0, message, sizeof message),
              TIFF_CONVERT_BAD_ARGUMENT);
    EXPECT_NE(std::string(message).find("TiffConvertPageWithReason"), std::string::npos) << message;
    // Even a call refused for its arguments must leave the reason terminated and empty, as the
    // buffer was not initialised here.
    EXPECT_STREQ(reason, "");
}

TEST(ConvertTemporaryFile, RemoveAllTakesEveryFileNotYetRemoved) {
    TempDir dir;
    char first[4096], second[4096];
    // A null message buffer with size 0 is allowed for callers who need only the result.
    ASSERT_EQ(TiffConvertPage(Shared("corpus/hopper_lzw.tif").c_str(), 0, first, sizeof first, nullptr, 0),
              TIFF_CONVERT_OK);
    ASSERT_EQ(TiffConvertPage(Shared("corpus/hopper_jpg.tif").c_str(), 0, second, sizeof second, nullptr, 0),
              TIFF_CONVERT_OK);
    EXPECT_EQ(dir.Entries("tiffconvert").size(), 2u);
    TiffConvertRemoveAllTemporaries();
    EXPECT_TRUE(dir.Entries("tiffconvert").empty());
    // The table still lists them until removed by name; that finds them gone.
    EXPECT_EQ(TiffConvertRemoveTemporary(first), 0);
    EXPECT_EQ(TiffConvertRemoveTemporary(second), 0);
}

TEST(ConvertTemporaryFile, CallersInCConvertAndRemove) {
    TempDir dir;
    char message[512] = "";
    EXPECT_EQ(ConvertAndRemoveFromC(Shared("corpus/hopper_lzw.tif").c_str(), message, sizeof message), TIFF_CONVERT_OK)
        << message;
    EXPECT_TRUE(dir.Entries("tiffconvert").empty());
}

TEST(ConvertTemporaryFile, GuardRemovesItWhenItGoes) {
    TempDir dir;
    {
        TiffConvertedPage page;
        char message[512];
        ASSERT_EQ(page.Convert(Shared("corpus/hopper_lzw.tif").c_str(), 0, message, sizeof message), TIFF_CONVERT_OK);
        ASSERT_NE(page.Path(), nullptr);
        EXPECT_EQ(dir.Entries("tiffconvert").size(), 1u);
    }
    EXPECT_TRUE(dir.Entries("tiffconvert").empty());
}

// Conversions on several threads at once each get their own file, and each
// is removed by name while the others are still being made.
TEST(ConvertTemporaryFile, ThreadsConvertAtOnce) {
    TempDir dir;
    const char* files[] = {"corpus/hopper_lzw.tif",         "corpus/hopper_g4.tif",      "corpus/hopper_jpg.tif",
                           "corpus/oregon-small-CMYK.tiff", "corpus/tiff_tiled_raw.tif", "corpus/BigTIFF.tif"};
    // Three rounds over the 6 files make 18 conversions, so each source is also read by three
    // threads. The -1 filling marks a slot whose thread never stored a result.
    std::vector<int> results(3 * std::size(files), -1);
    std::vector<int> removed(results.size(), -1);
    {
        // A jthread joins when destroyed, so leaving this block waits for every thread, and the
        // vectors are read only afterwards. They are declared outside it because the threads write
        // to them.
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < results.size(); ++i) {
            // i is captured by value, as the loop goes on changing it while threads run. Each
            // thread writes only its own elements of vectors that are not resized, so no lock is
            // needed.
            threads.emplace_back([&, i] {
                char temp[4096];
                results[i] =
                    TiffConvertPage(Shared(files[i % std::size(files)]).c_str(), 0, temp, sizeof temp, nullptr, 0);
                if (results[i] == TIFF_CONVERT_OK) removed[i] = TiffConvertRemoveTemporary(temp);
            });
        }
    }
    EXPECT_EQ(results, std::vector<int>(results.size(), TIFF_CONVERT_OK));
    EXPECT_EQ(removed, std::vector<int>(results.size(), 0));
    EXPECT_TRUE(dir.Entries("tiffconvert").empty());
}

struct NeedCase {
    const char* file;  // under ../shared
    int result;
    int need;
};

class NeedsConversion : public ::testing::TestWithParam<NeedCase> {};

TEST_P(NeedsConversion, FollowsTheFilterRules) {
    // Starts at a value the table never expects, so a call that left it unset would fail the
    // comparison.
    int need = -1;
    char message[512];
    EXPECT_EQ(TiffPageNeedsConversion(Shared(GetParam().file).c_str(), 0, &need, message, sizeof message),
              GetParam().result)
        << message;
    EXPECT_EQ(need, GetParam().need);
}

// Four pages the filter takes as they are, then ten that need converting. No name generator is
// given, so the tests are numbered by position, and a case inserted in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(
    Interface, NeedsConversion,
    ::testing::Values(NeedCase{"corpus/oregon-small.tif", TIFF_CONVERT_OK, TIFF_CONVERT_NOT_NEEDED},
                      NeedCase{"corpus/1pagefax.tif", TIFF_CONVERT_OK, TIFF_CONVERT_NOT_NEEDED},
                      NeedCase{"corpus/palette-1c-4b.tiff", TIFF_CONVERT_OK, TIFF_CONVERT_NOT_NEEDED},
                      NeedCase{"corpus/matthew2.tif", TIFF_CONVERT_OK, TIFF_CONVERT_NOT_NEEDED},
                      NeedCase{"corpus/hopper_lzw.tif", TIFF_CONVERT_OK, TIFF_CONVERT_NEEDED},
                      NeedCase{"corpus/testfax4.tiff", TIFF_CONVERT_OK, TIFF_CONVERT_NEEDED},
                      NeedCase{"corpus/BigTIFF.tif", TIFF_CONVERT_OK, TIFF_CONVERT_NEEDED},
                      NeedCase{"corpus/tiff_tiled_raw.tif", TIFF_CONVERT_OK, TIFF_CONVERT_NEEDED},
                      NeedCase{"corpus/hopper2R.tif", TIFF_CONVERT_OK, TIFF_CONVERT_NEEDED},
                      NeedCase{"corpus/palette-1c-1b.tiff", TIFF_CONVERT_OK, TIFF_CONVERT_NEEDED},
                      NeedCase{"corpus/minisblack-1c-16b.tiff", TIFF_CONVERT_OK, TIFF_CONVERT_NEEDED},
                      NeedCase{"corpus/Imaging265.tiff", TIFF_CONVERT_OK, TIFF_CONVERT_NEEDED},
                      NeedCase{"corpus/no-compression-tag.tiff", TIFF_CONVERT_OK, TIFF_CONVERT_NEEDED},
                      NeedCase{"corpus/testfax3_bug54_1dnoEOL.tif", TIFF_CONVERT_OK, TIFF_CONVERT_NEEDED}));

TEST(NeedsConversion, AnUnreadableFileIsNotJudged) {
    TempDir dir;
    int need = -1;
    char message[512];
    EXPECT_EQ(TiffPageNeedsConversion(dir.File("absent.tif").c_str(), 0, &need, message, sizeof message),
              TIFF_CONVERT_UNREADABLE);
    // The answer must be left untouched on failure, so a caller has to look at the result before
    // using it.
    EXPECT_EQ(need, -1);
}

}  // namespace
