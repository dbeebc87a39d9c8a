// `tiffimport import --pages` end to end: multi-page files made by tiffcp
// and from ../shared/corpus, each chosen page imported in order and equal,
// pixel for pixel, to libtiff's reading of that directory; chains that
// loop or point past the end import the pages before the break and say
// where it broke; `info --json` says of every page what importing it does.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/corpus/libtiff_reference.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "tests/tools/mini_json.h"
#include "tests/tools/run_program.h"
#include "tools/document/document_reader.h"

namespace {

using namespace testsupport;

// Six columns by four rows make 24 samples. The largest value, 23 * 11 = 253, still fits a byte,
// so all the samples differ and a swapped row or column shows up as a wrong pixel. The bytes in
// Data, StripByteCounts and the dimensions must be changed together.
std::vector<uint8_t> Gray8() {
    std::vector<uint8_t> data;
    for (int i = 0; i < 6 * 4; ++i) data.push_back(static_cast<uint8_t>(i * 11));
    return TiffBuilder(ByteOrder::Big)
        .Short(TagImageWidth, {6})
        .Short(TagImageLength, {4})
        .Short(TagBitsPerSample, {8})
        .Short(TagPhotometric, {1})
        .StripOffsetsToData()
        .Short(TagRowsPerStrip, {4})
        .Long(TagStripByteCounts, {24})
        .Data(data)
        .Build();
}

std::vector<uint8_t> Rgb() {
    std::vector<uint8_t> data;
    // The cast keeps the low byte: i = 7 gives 259, stored as 3. As 37 is odd, the 45 values (5
    // pixels * 3 rows * 3 samples) stay distinct even after wrapping, so exchanged channels or
    // pixels cannot compare equal by chance within the file.
    for (int i = 0; i < 5 * 3 * 3; ++i) data.push_back(static_cast<uint8_t>(i * 37));
    return TiffBuilder()
        .Short(TagImageWidth, {5})
        .Short(TagImageLength, {3})
        .Short(TagBitsPerSample, {8, 8, 8})
        .Short(TagPhotometric, {2})
        .StripOffsetsToData()
        .Short(TagSamplesPerPixel, {3})
        .Short(TagRowsPerStrip, {3})
        .Long(TagStripByteCounts, {45})
        .Data(data)
        .Build();
}

// Ten pixels need two bytes a row, the last six bits being padding, so four rows take 8 bytes.
// Photometric 0 makes a set bit black: the first row, 0xF0 0x40, is four black pixels, four white,
// one white and one black.
std::vector<uint8_t> Bilevel() {
    return TiffBuilder()
        .Short(TagImageWidth, {10})
        .Short(TagImageLength, {4})
        .Short(TagBitsPerSample, {1})
        .Short(TagPhotometric, {0})
        .StripOffsetsToData()
        .Short(TagRowsPerStrip, {4})
        .Long(TagStripByteCounts, {8})
        .Data({0xF0, 0x40, 0x0F, 0x80, 0xAA, 0xC0, 0x55, 0x00})
        .Build();
}

std::vector<uint8_t> Palette8() {
    std::vector<uint16_t> map;
    // A TIFF colour map holds all the reds, then all the greens, then all the blues, so the
    // channel is the outer loop and the map has 3 * 256 values. The mask matters for large
    // products: k = 255 in blue gives 255 * 3 * 97 = 74205, stored as 8669 (0x21DD), of which the
    // import keeps the high byte 0x21. The pixels use indexes from both ends of the map.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 256; ++k) map.push_back(static_cast<uint16_t>((k * (c + 1) * 97) & 0xFFFF));
    return TiffBuilder()
        .Short(TagImageWidth, {4})
        .Short(TagImageLength, {2})
        .Short(TagBitsPerSample, {8})
        .Short(TagPhotometric, {3})
        .StripOffsetsToData()
        .Short(TagRowsPerStrip, {2})
        .Long(TagStripByteCounts, {8})
        .ColorMap(map)
        .Data({0, 1, 2, 3, 250, 251, 252, 255})
        .Build();
}

// Offsets of every directory, and where each one's next-directory offset is.
struct DirectoryPlace {
    uint32_t offset;
    // The position in the file of the four-byte link itself, not the offset that the link holds.
    // Relinked writes here.
    uint32_t nextAt;
};

// Lets libtiff walk the chain and works out from the raw bytes where each link lies. The result is
// in chain order, so its index is libtiff's directory number. It is empty when the file cannot be
// opened, which SetUp catches by its count. The arithmetic is for classic TIFF only; BigTIFF has
// wider counts, entries and links.
std::vector<DirectoryPlace> Directories(const std::string& path) {
    std::vector<DirectoryPlace> places;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return places;
    const std::vector<uint8_t> bytes = ReadFile(path);
    const bool big = bytes[0] == 'M';
    // TIFFOpen has already read the first directory, so its place is recorded before
    // TIFFReadDirectory moves on. That call returns something other than 1 at the end of the
    // chain, or on an error, and the walk stops there.
    do {
        const auto offset = static_cast<uint32_t>(TIFFCurrentDirOffset(tif));
        const unsigned entries = big ? bytes[offset] << 8 | bytes[offset + 1] : bytes[offset + 1] << 8 | bytes[offset];
        // A classic directory is a two-byte entry count, 12 bytes an entry, then the link. With 10
        // entries at offset 8 the link is at 8 + 2 + 120 = 130.
        places.push_back({offset, offset + 2 + 12 * entries});
    } while (TIFFReadDirectory(tif) == 1);
    TIFFClose(tif);
    return places;
}

// Overwrites four bytes in place in the file's own byte order, read from its first byte. Nothing
// moves, so every other offset in the file stays valid. The value 4 becomes 00 00 00 04 in an MM
// file and 04 00 00 00 in an II file. The caller must make sure that at + 3 lies inside bytes.
void PutOffset(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value) {
    const bool big = bytes[0] == 'M';
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (big ? 24 - 8 * i : 8 * i));
}

// Each test gets its own temporary directory holding four one-page files and multi.tif, which
// joins them. Run, Import, Out and Relinked are public because InfoSaysWhatImportingEachPageDoes,
// a free function, or the tests call them through a Pages object.
class Pages : public ::testing::Test {
protected:
    void SetUp() override {
        // The tool is started for the temporary directory, where a path relative to the test's own
        // working directory would no longer lead to it.
        tool_ = std::filesystem::absolute(TIFFIMPORT_BUILT_TOOL).string();
        UseFilterModule(TIFFIMPORT_BUILT_MODULE);
        // The order here is the page order that the tests rely on: directory 0 is grey, 1 RGB, 2
        // bilevel and 3 palette. Changing it also changes the expected sizes, links and page
        // numbers below.
        const std::vector<std::pair<std::string, std::vector<uint8_t>>> pages = {
            {"gray.tif", Gray8()}, {"rgb.tif", Rgb()}, {"bilevel.tif", Bilevel()}, {"palette.tif", Palette8()}};
        std::string command = "tiffcp";
        for (const auto& [name, bytes] : pages) {
            WriteFile(dir_.File(name), bytes);
            command += ' ';
            command += dir_.File(name);  // appended in two steps: g++ 12 -O3 warns falsely (-Wrestrict) on " " + string
        }
        // A fatal failure in SetUp keeps the test body from running, so no test indexes places_
        // when tiffcp is absent or has written another number of directories.
        ASSERT_EQ(std::system((command + " " + multi_).c_str()), 0) << command;
        places_ = Directories(multi_);
        ASSERT_EQ(places_.size(), 4u);
    }

public:
    ProgramRun Run(const std::vector<std::string>& args) const { return RunProgram(tool_, args, dir_.Path()); }
    ProgramRun Import(const std::vector<std::string>& options, const std::string& source) {
        std::vector<std::string> args = {"import", "-o", "out.vdoc"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(source);
        // Without this, a run that writes nothing would leave the document of the run before it,
        // and Out would compare those images instead.
        std::filesystem::remove(dir_.File("out.vdoc"));
        return RunProgram(tool_, args, dir_.Path());
    }
    // Reads what the latest Import wrote. The next Import deletes that file, so a test must call
    // this before it imports again.
    document::Document Out() const { return document::ReadDocumentFile(dir_.File("out.vdoc")); }

    // A copy of the multi-page file with one next-directory offset changed.
    std::string Relinked(size_t directory, uint32_t next) {
        // Starts from the untouched multi.tif each time, so changes do not add up, and places_
        // fits the copy because both have the same layout. The copy's name is fixed: a second call
        // replaces the file that an earlier returned path names.
        std::vector<uint8_t> bytes = ReadFile(multi_);
        PutOffset(bytes, places_[directory].nextAt, next);
        const std::string path = dir_.File("relinked.tif");
        WriteFile(path, bytes);
        return path;
    }

protected:
    TempDir dir_;
    std::string tool_;
    // The initializer uses dir_, and members are built in the order they are declared, so dir_ has
    // to stay above this one.
    std::string multi_ = dir_.File("multi.tif");
    std::vector<DirectoryPlace> places_;
};

TEST_F(Pages, ImportsTheChosenPagesInOrderAsLibtiffReadsThem) {
    struct Case {
        std::vector<std::string> options;
        std::vector<uint16_t> directories;  // libtiff's, 0-based, one per image
        int status;
        // An empty string is found in any text, so a case that leaves this empty asks nothing of
        // stderr; its status and images are still checked.
        std::string said;  // on stderr
    };
    // The --pages numbers count from 1 and directories from 0, so "3,1" expects {2, 0}. A missing
    // page gives status 1 but does not stop the others: "4,2-7" imports page 4, then 2, 3 and 4
    // again, and names page 5 as the first one missing. The last case counts 65535 + 1 = 65536
    // pages, one over the limit, and ends with status 2 and no images.
    const std::vector<Case> cases = {
        {{}, {0}, 0, "multi.tif: imported page 1 of 4 (--pages all imports the rest)"},
        {{"--pages", "all"}, {0, 1, 2, 3}, 0, ""},
        {{"--pages", "3,1"}, {2, 0}, 0, ""},
        {{"--pages", "2-3"}, {1, 2}, 0, ""},
        {{"--pages", "4,2-7"}, {3, 1, 2, 3}, 1, "multi.tif page 5: there is no such page (the file has 4 pages)"},
        // N- runs to the last page; past it only N is missing.
        {{"--pages", "2-"}, {1, 2, 3}, 0, ""},
        {{"--pages", "1,4-"}, {0, 3}, 0, ""},
        {{"--pages", "3-,2"}, {2, 3, 1}, 0, ""},
        {{"--pages", "5-,1"}, {0}, 1, "multi.tif page 5: there is no such page (the file has 4 pages)"},
        // Repeats count: ranges that name more pages than a file can hold
        // are a mistake, refused before anything is read.
        {{"--pages", "1-65535,1"}, {}, 2, "like 1,3-5 or 2- (65535 pages at most), not '1-65535,1'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const ProgramRun run = Import(c.options, multi_);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        const document::Document doc = Out();
        ASSERT_EQ(doc.images.size(), c.directories.size()) << run.err;
        for (size_t i = 0; i < c.directories.size(); ++i) corpus::ExpectImageMatches(doc, i, multi_, c.directories[i]);
    }
}

// "imported page 1 of 4" is a notice: -q leaves it out, the report keeps it.
TEST_F(Pages, QuietLeavesTheNoticeToTheReport) {
    // The report goes to stdout with "-", so the two streams can be checked apart: stderr must be
    // wholly empty while the JSON still carries the notice. The path is put into the expected JSON
    // unescaped, so it must hold no character that JSON escapes.
    const ProgramRun run = Import({"-q", "--report", "-"}, multi_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("\"message\":\"" + multi_ + ": imported page 1 of 4 (--pages all imports the rest)\""),
              std::string::npos)
        << run.out;
}

TEST_F(Pages, BrokenChainsImportThePagesBeforeTheBreak) {
    // Relinked changes four bytes and no length, so the size of multi.tif is also the size of each
    // broken copy, and offsets counted from it mean the same there.
    const uint32_t end = static_cast<uint32_t>(ReadFile(multi_).size());
    struct Case {
        const char* name;
        size_t directory;  // whose next offset is changed
        uint32_t next;
        size_t images;
        std::string said;
    };
    // Changing the link of directory d leaves d + 1 pages: with d = 1, pages 1 and 2 are imported
    // and the message speaks of directory 3. Offset 4 falls in the eight-byte header. At end - 3
    // the two-byte entry count still fits, but the one byte after it can hold neither an entry nor
    // the link, so the directory starts inside the file and runs out of it.
    const std::vector<Case> cases = {
        {"past the end", 1, end + 100, 2,
         "breaks after 2 pages: directory 3 would be at offset " + std::to_string(end + 100) +
             ", past the end of the file"},
        {"into the header", 0, 4, 1, "breaks after 1 page: directory 2 would be at offset 4, inside the header"},
        {"a loop to the first", 2, places_[0].offset, 3, "directory 4 would be directory 1 again"},
        {"a loop to itself", 0, places_[0].offset, 1, "directory 2 would be directory 1 again"},
        {"a directory running off the end", 2, end - 3, 3,
         "directory 4 at offset " + std::to_string(end - 3) + " runs past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Relinked(c.directory, c.next);
        const ProgramRun run = Import({"--pages", "all"}, path);
        // A broken chain is reported on stderr but is no failure: the pages before the break count
        // as everything there is to import, so the status stays 0.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        const document::Document doc = Out();
        ASSERT_EQ(doc.images.size(), c.images) << run.err;
        // The reference is read from the broken copy itself. Only directories before the changed
        // link are asked for, so libtiff reaches them without following it.
        for (size_t i = 0; i < c.images; ++i) corpus::ExpectImageMatches(doc, i, path, static_cast<uint16_t>(i));
    }
}

TEST_F(Pages, CorpusFilesWithSeveralDirectories) {
    struct Case {
        const char* file;
        std::vector<std::string> options;
        // Zero stands for a run that leaves no document to compare, so only its status and message
        // are checked.
        size_t images;  // each as libtiff shows that page
        int status;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"corpus/test_two_ifds.tif", {"--pages", "all"}, 2, 0, ""},
        {"corpus/test_ifd_loop_to_self.tif", {"--pages", "all"}, 1, 0, "directory 2 would be directory 1 again"},
        {"corpus/g4-multi.tiff", {"--pages", "all"}, 3, 0, ""},
        {"corpus/g4-multi.tiff",
         {"--no-convert", "--pages", "all"},
         0,
         1,
         "g4-multi.tiff page 3: Unsupported Compression Method"},
        {"corpus/multipage.tiff", {"--pages", "all"}, 3, 0, ""},
        {"corpus/multipage.tiff",
         {"--no-convert", "--pages", "all"},
         0,
         1,
         "multipage.tiff page 2: Unsupported Bitmap Format"},
        // SubIFDs and EXIF directories are not pages.
        {"corpus/tiff_adobe_deflate.tif", {"--pages", "all"}, 1, 0, ""},
        {"corpus/BigTIFF.tif", {"--pages", "all"}, 1, 0, ""},
        {"corpus/BigTIFF.tif",
         {"--pages", "2"},
         0,
         1,
         "BigTIFF.tif page 2: there is no such page (the file has 1 page)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + testing::PrintToString(c.options));
        const std::string path = SharedPath(c.file);
        const ProgramRun run = Import(c.options, path);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        if (c.images == 0) continue;
        const document::Document doc = Out();
        ASSERT_EQ(doc.images.size(), c.images) << run.err;
        // Some of these pages reach the document by way of libtiff, so the comparison is with the
        // picture libtiff gives of the page, which fits both kinds. With "--pages all" image i is
        // page i, counted from 0.
        for (size_t i = 0; i < c.images; ++i) corpus::ExpectImageShowsPage(doc, i, path, static_cast<uint32_t>(i));
    }
}

// A BigTIFF of several pages (tiffcp -8): libtiff walks its chain, so every
// page is listed and imported, through libtiff since the filter reads
// classic TIFF only.
TEST_F(Pages, EveryPageOfABigTiff) {
    const std::string big = dir_.File("big.tif");
    // The order of the sources makes grey page 1 and RGB page 2, which is why info is expected to
    // give page 2 as 5 x 3 with three samples.
    ASSERT_EQ(std::system(("tiffcp -8 " + dir_.File("gray.tif") + " " + dir_.File("rgb.tif") + " " + big).c_str()), 0);
    const ProgramRun run = Import({"-v", "--pages", "all"}, big);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("big.tif page 2: imported through libtiff (BigTIFF)"), std::string::npos) << run.err;
    const document::Document doc = Out();
    ASSERT_EQ(doc.images.size(), 2u) << run.err;
    for (uint32_t i = 0; i < 2; ++i) corpus::ExpectImageShowsPage(doc, i, big, i);
    // The notice about pages left out has to count along the BigTIFF chain too, so a run without
    // --pages must say "1 of 2".
    const ProgramRun plain = Import({}, big);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.err.find("big.tif: imported page 1 of 2 (--pages all imports the rest)"), std::string::npos)
        << plain.err;
    const ProgramRun info = RunProgram(tool_, {"info", big}, dir_.Path());
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("big.tif: little-endian (II), BigTIFF, 2 pages"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("page 2: 5 x 3, 8 bits x 3 samples, RGB, compression none"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("imports through libtiff (BigTIFF;"), std::string::npos) << info.out;
}

TEST_F(Pages, EachSourceOfABatchGetsAllItsPages) {
    // Naming one source twice makes both outputs want the same name. The second must become
    // multi-2.vdoc, and with two jobs at work neither document may lose or mix pages.
    const ProgramRun run = RunProgram(
        tool_, {"import", "--pages", "all", "--jobs", "2", "--out-dir", "docs", multi_, multi_}, dir_.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* name : {"docs/multi.vdoc", "docs/multi-2.vdoc"}) {
        SCOPED_TRACE(name);
        const document::Document doc = document::ReadDocumentFile(dir_.File(name));
        ASSERT_EQ(doc.images.size(), 4u);
        for (uint16_t i = 0; i < 4; ++i) corpus::ExpectImageMatches(doc, i, multi_, i);
    }
}

// What info says of each page of the files is what importing that page
// does: the same success, with libtiff's pixels, or the same message and
// status.  Returns the files' listings.
minijson::Value InfoSaysWhatImportingEachPageDoes(Pages& test, const std::vector<std::string>& files) {
    std::vector<std::string> args = {"info", "--json"};
    args.insert(args.end(), files.begin(), files.end());
    const ProgramRun info = test.Run(args);
    EXPECT_EQ(info.status, 0) << info.err;
    const auto parsed = minijson::Parse(info.out);
    EXPECT_TRUE(parsed.has_value()) << info.out;
    if (!parsed) return {};
    const minijson::Value& listed = (*parsed)["files"];
    EXPECT_EQ(listed.items.size(), files.size());
    for (size_t f = 0; f < files.size() && f < listed.items.size(); ++f) {
        const minijson::Value& file = listed[f];
        EXPECT_EQ(file["file"].text, files[f]);
        EXPECT_FALSE(file["pages"].items.empty());
        for (const minijson::Value& page : file["pages"].items) {
            const std::string number = std::to_string(page["page"].Uint());
            SCOPED_TRACE(files[f] + " page " + number);
            const minijson::Value& verdict = page["import"];
            const ProgramRun run = test.Import({"-v", "--pages", number}, files[f]);
            // Info and --pages count pages from 1, libtiff's directories from 0: page 1 is
            // compared with directory 0.
            const auto pageIndex = static_cast<uint32_t>(page["page"].Uint() - 1);
            if (verdict["outcome"].text == "imports") {
                EXPECT_EQ(run.status, 0) << run.err;
                // And what imports is right.
                corpus::ExpectImageMatches(test.Out(), 0, files[f], static_cast<uint16_t>(pageIndex));
                EXPECT_TRUE(verdict["converted"].IsNull());
            } else if (verdict["outcome"].text == "imports through libtiff") {
                EXPECT_EQ(run.status, 0) << run.err;
                // This must come before the --no-convert run below, whose Import deletes the
                // document.
                corpus::ExpectImageShowsPage(test.Out(), 0, files[f], pageIndex);
                EXPECT_FALSE(verdict["converted"].text.empty());
                EXPECT_NE(run.err.find("imported through libtiff (" + verdict["converted"].text + ")"),
                          std::string::npos)
                    << run.err;
                // Without conversion the filter's own refusal, as info says it.
                const ProgramRun refused = test.Import({"--no-convert", "--pages", number}, files[f]);
                EXPECT_EQ(refused.status, 1);
                EXPECT_NE(refused.err.find(verdict["message"].text), std::string::npos) << refused.err;
            } else {
                EXPECT_EQ(verdict["outcome"].text, "refused");
                EXPECT_EQ(run.status, 1);
                // Rebuilds the line that import prints from the parts info lists: the message,
                // then " (status 0x0402)" or the like, then the note. Status and note are added
                // only when they are strings. The note is joined with no separator, so any space
                // or punctuation before it must be part of its text.
                std::string said = verdict["message"].text;
                if (verdict["status"].kind == minijson::Value::Kind::String)
                    said += " (status " + verdict["status"].text + ")";
                if (verdict["note"].kind == minijson::Value::Kind::String) said += verdict["note"].text;
                EXPECT_NE(run.err.find(said), std::string::npos) << said << " in " << run.err;
            }
        }
    }
    // Returned by value: the listing is copied out of parsed, which ends with this function.
    return listed;
}

TEST_F(Pages, InfoSaysWhatImportingEachPageDoes) {
    // The two made files come first because the checks below index them as 0 and 1, while
    // directory_iterator gives the corpus files in no fixed order. Relinked(1, 4) points the
    // second directory's link into the header, which leaves two pages.
    std::vector<std::string> files = {multi_, Relinked(1, 4)};
    for (const auto& entry : std::filesystem::directory_iterator(SharedPath("corpus")))
        if (entry.path().extension() != ".md") files.push_back(entry.path().string());
    const minijson::Value listed = InfoSaysWhatImportingEachPageDoes(*this, files);
    // When info's output does not parse, the listing comes back empty, and this stops the test
    // before it indexes into it.
    ASSERT_EQ(listed.items.size(), files.size());
    EXPECT_EQ(listed[0]["pages"].items.size(), 4u);
    EXPECT_EQ(listed[1]["pages"].items.size(), 2u);
    EXPECT_EQ(listed[1]["brokenAt"].text, "directory 3 would be at offset 4, inside the header (" +
                                              std::to_string(ReadFile(multi_).size()) + " bytes)");
}

// The same for pages made to reach each way an import ends: the outcome
// known only once the pixels are read (a truncated uncompressed page, a
// bad run length), a refusal that conversion cannot cure, a page converted,
// and converted pages of a multi-page file, BigTIFF and classic.
TEST_F(Pages, InfoSaysWhatImportingEachMadePageDoes) {
    std::vector<uint8_t> truncated = Gray8();
    truncated.resize(truncated.size() - 5);
    WriteFile(dir_.File("truncated.tif"), truncated);
    const auto bilevel = [](uint16_t compression, std::vector<uint8_t> data) {
        // Taken before std::move(data) below, after which the vector's size can no longer be
        // relied on. Both callers pass 4 bytes, the size of 16 x 2 pixels at one bit each.
        const auto count = static_cast<uint32_t>(data.size());
        return TiffBuilder()
            .Short(TagImageWidth, {16})
            .Short(TagImageLength, {2})
            .Short(TagBitsPerSample, {1})
            .Short(TagCompression, {compression})
            .Short(TagPhotometric, {0})
            .StripOffsetsToData()
            .Short(TagRowsPerStrip, {2})
            .Long(TagStripByteCounts, {count})
            .Data(std::move(data))
            .Build();
    };
    // Twelve zero bits are no Modified Huffman code (T.4's EOL has a 1 after eleven).
    WriteFile(dir_.File("bad-run.tif"), bilevel(2, {0x00, 0x00, 0x00, 0x00}));
    // LZW that libtiff cannot decode either.
    WriteFile(dir_.File("bad-lzw.tif"), bilevel(5, {0xFF, 0xFF, 0xFF, 0xFF}));
    const std::string lzw = dir_.File("lzw.tif"), lzwPages = dir_.File("lzw-pages.tif");
    const std::string big = dir_.File("big.tif");
    // The commands run in this order because the third reads the lzw.tif that the first one
    // writes.
    for (const std::string& command :
         {"tiffcp -c lzw " + dir_.File("gray.tif") + " " + lzw, "tiffcp -c lzw " + multi_ + " " + lzwPages,
          "tiffcp -8 " + dir_.File("rgb.tif") + " " + lzw + " " + big})
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const minijson::Value listed = InfoSaysWhatImportingEachPageDoes(
        *this, {dir_.File("truncated.tif"), dir_.File("bad-run.tif"), dir_.File("bad-lzw.tif"), lzw, lzwPages, big});
    ASSERT_EQ(listed.items.size(), 6u);
    // One outcome for each file, in the order of the list passed above. It must hold for each page
    // of that file, so all four pages of lzw-pages.tif have to go through libtiff.
    const char* outcomes[] = {"refused", "refused", "refused", "imports through libtiff", "imports through libtiff",
                              "imports through libtiff"};
    for (size_t f = 0; f < std::size(outcomes); ++f) {
        SCOPED_TRACE(listed[f]["file"].text);
        for (const minijson::Value& page : listed[f]["pages"].items)
            EXPECT_EQ(page["import"]["outcome"].text, outcomes[f]);
    }
    EXPECT_EQ(listed[4]["pages"].items.size(), 4u);
    EXPECT_EQ(listed[5]["pages"].items.size(), 2u);
    EXPECT_EQ(listed[0]["pages"][0]["import"]["status"].text, "0x0402") << "the source holds less than the image";
    EXPECT_EQ(listed[1]["pages"][0]["import"]["status"].text, "0x9D0A") << "Invalid Compression Run length";
    EXPECT_NE(listed[2]["pages"][0]["import"]["note"].text.find("converting it through libtiff failed"),
              std::string::npos);
    EXPECT_EQ(listed[3]["pages"][0]["import"]["converted"].text, "LZW");
    // This page is LZW as well, since tiffcp keeps the compression of its source unless told
    // otherwise. The reason given must still be BigTIFF, which applies to the whole file.
    EXPECT_EQ(listed[5]["pages"][1]["import"]["converted"].text, "BigTIFF");
}

}  // namespace
