// Damaged, foreign and non-regular documents through list, list --json,
// render, repair and the whole-document check that comes before an append:
// each names the first damage with its offset, exits 1 when it refuses,
// leaves no output behind, and never reads past the file or blocks.  A
// document of three images is damaged one way per case.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "tests/tools/document_bytes.h"
#include "tests/tools/json_schema_check.h"
#include "tests/tools/mini_json.h"
#include "tests/tools/run_program.h"
#include "tools/document/document_check.h"
#include "tools/document/document_reader.h"

namespace {

using namespace testsupport;

// Image 1 indexed (one band), image 2 RGB 5-5-5 (two bands), image 3 bilevel
// (one band), as the import writes them.
std::vector<uint8_t> GoodDocument() {
    DocumentBytes doc;
    doc.Image({3, 3, 8, 1, 8, 0, 0, 0}, 3, {0, 1, 2, 3, 2, 1, 0, 0, 3},
              {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}, 3);
    // Four rows of 4 bytes, two rows to a band, make the two bands that SetUp asserts and that the
    // cases for band 2 need.
    doc.Image({2, 4, 16, 3, 5, 0, 0, 0}, 4, {0, 0x7C, 0xE0, 0x03, 0x1F, 0, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8}, {}, 2);
    // Ten pixels of one bit need two bytes per row, so five rows take ten bytes.
    doc.Image({10, 5, 1, 1, 1, 0, 0, 0}, 2, {0xA5, 0xC0, 0x5A, 0x40, 0xFF, 0x80, 0x00, 0x00, 0x3C, 0x00},
              {0, 0, 0, 255, 255, 255}, 5);
    return doc.Bytes();
}

// The tool is run with the test's folder as its working folder, where a relative program path
// might not lead to it.
std::string Absolute(const std::string& path) { return std::filesystem::absolute(path).string(); }

// Overwrites four bytes in little-endian order without changing the size: 0x40000001 becomes 01 00
// 00 40. The caller must make sure that at + 3 is inside the vector.
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Gives each test its own folder with a sound good.vdoc, the same bytes in memory and their parsed
// layout. Tests take offsets from that layout instead of writing numbers down, so they follow the
// document if it changes.
class DamagedDocument : public ::testing::Test {
protected:
    void SetUp() override {
        tool_ = Absolute(TIFFIMPORT_BUILT_TOOL);
        good_ = GoodDocument();
        WriteFile(dir_.File("good.vdoc"), good_);
        layout_ = document::ParseDocument(good_);
        // The cases index images and bands by number, so a test must not start on a layout that
        // lacks them.
        ASSERT_FALSE(layout_.damage);
        ASSERT_EQ(layout_.images.size(), 3u);
        ASSERT_EQ(layout_.images[1].bands.size(), 2u);
    }

    ProgramRun Tool(const std::vector<std::string>& args) { return RunProgram(tool_, args, dir_.Path()); }

    // Returns an empty list when the JSON fits the schema. A schema that cannot be parsed is
    // returned as an error too, so it cannot pass for a match.
    static std::vector<std::string> SchemaErrors(const minijson::Value& json) {
        const auto schema = minijson::Parse([] {
            const auto bytes = ReadFile(std::string(TIFFIMPORT_SOURCE_DIR) + "/docs/list.schema.json");
            return std::string(bytes.begin(), bytes.end());
        }());
        if (!schema) return {"docs/list.schema.json is not JSON"};
        return jsonschema::Checker().Check(*schema, json);
    }

    TempDir dir_;
    std::string tool_;
    std::vector<uint8_t> good_;
    document::Document layout_;
};

// The baseline for the damage cases: the same commands find nothing wrong with the document before
// it is altered, and repair copies it byte for byte.
TEST_F(DamagedDocument, ASoundDocumentListsWithoutDamageAndCopiesWhole) {
    const ProgramRun list = Tool({"list", "--json", "good.vdoc"});
    EXPECT_EQ(list.status, 0) << list.err;
    const auto json = minijson::Parse(list.out);
    ASSERT_TRUE(json) << list.out;
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // schema errors.
    EXPECT_EQ(SchemaErrors(*json), std::vector<std::string>{});
    EXPECT_TRUE((*json)["damage"].IsNull());
    EXPECT_EQ((*json)["problemCount"].Uint(), 0u);
    EXPECT_FALSE(document::CheckDocumentFile(dir_.File("good.vdoc")));

    const ProgramRun repair = Tool({"repair", "good.vdoc", "-o", "copy.vdoc"});
    EXPECT_EQ(repair.status, 0) << repair.err;
    EXPECT_NE(repair.out.find("good.vdoc has no damage; copied all 3 images"), std::string::npos) << repair.out;
    EXPECT_EQ(ReadFile(dir_.File("copy.vdoc")), good_);
}

// The text listing says in words what the header's counts are.
TEST_F(DamagedDocument, TheTextListingExplainsTheCounts) {
    const ProgramRun list = Tool({"list", "good.vdoc"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("2 bands of pixel rows, no colour table, a band directory of 2 entries"), std::string::npos)
        << list.out;
    // This is image 3: its colour table of six bytes holds two colours of three bytes each.
    EXPECT_NE(list.out.find("1 band of pixel rows, a colour table of 2 colours, a band directory of 1 entry"),
              std::string::npos)
        << list.out;
    // The bare names of the header's counts must not show in the text, only what they mean.
    EXPECT_EQ(list.out.find("conversion count"), std::string::npos);
    EXPECT_EQ(list.out.find("secondary count"), std::string::npos);
}

// One way to damage the document and what each command should then do. Both functions receive the
// layout of the sound document, because the damaged bytes may no longer parse far enough to find
// the place.
struct DamageCase {
    const char* name;
    // Damages the good document; layout is where its records are.
    std::function<void(std::vector<uint8_t>&, const document::Document& layout)> damage;
    std::function<uint64_t(const document::Document& layout)> offset;  // of the first damage
    std::string words;                                                 // part of the message
    // The kept images are consecutive: 2 kept with firstKept 2 means images 2 and 3.
    int keptImages;                                                    // by repair; 0: it refuses
    int firstKept;                                                     // the first image repair keeps (1-based)
    int renderable;  // an image render still shows (0: none), and the damaged one it refuses
    int refused;
};

// Takes the 1-based image numbers used in the messages and on the command line; at() throws if the
// number is out of range.
const document::Image& Img(const document::Document& d, int n) { return d.images.at(static_cast<size_t>(n - 1)); }

// Repair is expected to keep one run of neighbouring images. Damage inside image 2 leaves image 1
// alone, although render can still show image 3, while damage in image 1 leaves images 2 and 3.
// The flipped pixel bit lies past the band's 14-byte prefix, so lengths still agree and only the
// CRC gives it away. A flipped CRC in the band directory is reported at the band it describes, not
// at the directory.
const DamageCase DamageCases[] = {
    {"cut inside a band", [](auto& b, const auto& d) { b.resize(Img(d, 2).bands[0].offset + 16); },
     [](const auto& d) { return Img(d, 2).bands[0].offset; }, "is truncated", 1, 1, 1, 2},
    {"cut inside the next GraphicRecord", [](auto& b, const auto& d) { b.resize(Img(d, 3).graphicOffset + 3); },
     [](const auto& d) { return Img(d, 3).graphicOffset; }, "truncated record prefix", 2, 1, 2, 3},
    {"one byte", [](auto& b, const auto&) { b.resize(1); }, [](const auto&) { return 0; }, "not a document", 0, 0, 0,
     1},
    {"empty", [](auto& b, const auto&) { b.clear(); }, [](const auto&) { return 0; }, "not a document", 0, 0, 0, 1},
    {"absurd record length", [](auto& b, const auto& d) { Set32(b, Img(d, 2).bands[0].offset + 2, 0xFFFFFFF0u); },
     [](const auto& d) { return Img(d, 2).bands[0].offset; }, "its length is 4294967280", 1, 1, 1, 2},
    {"length below the prefix", [](auto& b, const auto& d) { Set32(b, Img(d, 3).graphicOffset + 2, 3); },
     [](const auto& d) { return Img(d, 3).graphicOffset; }, "less than its own 6-byte prefix", 2, 1, 2, 3},
    {"rows times bytes per row wrap at 32 bits",
     [](auto& b, const auto& d) {
         // Rows are the 16-bit field at 8 and bytes per row the 32-bit field at 10. 4 * 0x40000001
         // is 0x100000004, which wraps to 4 in 32 bits and would look small enough for the band;
         // only a wider product shows the mismatch.
         const uint32_t at = Img(d, 2).bands[0].offset;
         Set32(b, at + 10, 0x40000001u);
         b[at + 8] = 4;
         b[at + 9] = 0;
     },
     [](const auto& d) { return Img(d, 2).bands[0].offset; }, "pixel bytes but says 4 rows", 1, 1, 3, 2},
    {"a flipped pixel bit", [](auto& b, const auto& d) { b[Img(d, 2).bands[1].offset + 14 + 5] ^= 0x08; },
     [](const auto& d) { return Img(d, 2).bands[1].offset; }, "band 2 (PixelRecord at offset", 1, 1, 3, 2},
    {"a flipped CRC in the band directory",
     [](auto& b, const auto& d) { b[*Img(d, 1).directoryOffset + 6 + 16] ^= 0x01; },
     [](const auto& d) { return Img(d, 1).bands[0].offset; }, "the band directory says CRC-32", 2, 2, 2, 1},
    {"a TIFF file",
     [](auto& b, const auto&) { b = TiffBuilder().Short(TagImageWidth, {1}).Short(TagImageLength, {1}).Build(); },
     [](const auto&) { return 0; }, "not a document", 0, 0, 0, 1},
};

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedDocumentCase : public DamagedDocument, public ::testing::WithParamInterface<DamageCase> {};

// Writes one damaged copy and takes it through the check, both listings, render and repair. The
// same offset and words are expected from the check and from the JSON, so the commands cannot
// disagree about the first damage.
TEST_P(DamagedDocumentCase, IsNamedWithItsOffsetAndRefusedOrRepaired) {
    const DamageCase& c = GetParam();
    std::vector<uint8_t> bytes = good_;
    c.damage(bytes, layout_);
    WriteFile(dir_.File("bad.vdoc"), bytes);
    const uint64_t offset = c.offset(layout_);

    // The check before an append.
    const auto damage = document::CheckDocumentFile(dir_.File("bad.vdoc"));
    // Must stop here on failure, since the next lines dereference the result.
    ASSERT_TRUE(damage) << "no damage found";
    EXPECT_EQ(damage->offset, offset) << damage->message;
    EXPECT_NE(damage->message.find(c.words), std::string::npos) << damage->message;

    // The listing: damage on stderr, at the top of the JSON and in the image
    // where it is.
    const ProgramRun text = Tool({"list", "bad.vdoc"});
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.err.find("bad.vdoc: "), std::string::npos) << text.err;
    EXPECT_NE(text.err.find(c.words), std::string::npos) << text.err;
    const ProgramRun list = Tool({"list", "--json", "bad.vdoc"});
    // Exit status 1 does not mean there is no output: the JSON on stdout must still be complete
    // and fit the schema.
    EXPECT_EQ(list.status, 1);
    {
        const auto json = minijson::Parse(list.out);
        ASSERT_TRUE(json) << list.out;
        EXPECT_EQ(SchemaErrors(*json), std::vector<std::string>{});
        ASSERT_FALSE((*json)["damage"].IsNull());
        EXPECT_NE((*json)["damage"].text.find(c.words), std::string::npos) << (*json)["damage"].text;
        EXPECT_EQ((*json)["damageOffset"].Uint(), offset);
        EXPECT_GE((*json)["problemCount"].Uint(), 1u);
        const auto& images = (*json)["images"].items;
        // The listing may end before the refused image, as when the file is no document at all, so
        // its problem is checked only if it is listed.
        if (c.refused > 0 && static_cast<size_t>(c.refused) <= images.size()) {
            EXPECT_FALSE(images[static_cast<size_t>(c.refused - 1)]["problem"].IsNull());
        }
    }

#if TIFFIMPORT_TOOL_RENDERS
    // For files that are no document, refused is 1, so render is still asked for an image and must
    // fail without leaving a PNG.
    ProgramRun render = Tool({"render", "--image", std::to_string(c.refused), "-o", "bad.png", "bad.vdoc"});
    EXPECT_EQ(render.status, 1) << render.err;
    EXPECT_NE(render.err.find("nothing was rendered"), std::string::npos) << render.err;
    EXPECT_FALSE(FileExists(dir_.File("bad.png")));
    if (c.renderable > 0) {
        render = Tool({"render", "--image", std::to_string(c.renderable), "-o", "good.png", "bad.vdoc"});
        EXPECT_EQ(render.status, 0) << render.err;
    }
#endif

    const ProgramRun repair = Tool({"repair", "bad.vdoc", "-o", "fixed.vdoc"});
    if (c.keptImages == 0) {
        EXPECT_EQ(repair.status, 1) << repair.out << repair.err;
        EXPECT_NE(repair.err.find("nothing was written"), std::string::npos) << repair.err;
        EXPECT_FALSE(FileExists(dir_.File("fixed.vdoc")));
        // A refused repair has written no file, so there is nothing to compare.
        return;
    }
    ASSERT_EQ(repair.status, 0) << repair.err;
    EXPECT_NE(repair.out.find("dropped"), std::string::npos) << repair.out;
    EXPECT_FALSE(document::CheckDocumentFile(dir_.File("fixed.vdoc")));
    const auto fixed = document::ReadDocumentFile(dir_.File("fixed.vdoc"));
    ASSERT_EQ(fixed.images.size(), static_cast<size_t>(c.keptImages));
    // Each kept image has the pixels and tables it had; only its offsets moved.
    for (int i = 0; i < c.keptImages; ++i) {
        // With firstKept 2, image 0 of the repaired file is compared with image 2 of the sound
        // one, and image 1 with image 3.
        const auto& was = Img(layout_, c.firstKept + i);
        const auto& now = fixed.images[static_cast<size_t>(i)];
        EXPECT_EQ(now.header.width, was.header.width);
        EXPECT_EQ(now.colorTable, was.colorTable);
        // The loop below indexes both lists by the same number, so their sizes must agree first.
        ASSERT_EQ(now.bands.size(), was.bands.size());
        // Equal CRCs stand in for comparing the pixel bytes themselves.
        for (size_t b = 0; b < now.bands.size(); ++b) EXPECT_EQ(now.bands[b].crc, was.bands[b].crc);
    }
    EXPECT_EQ(bytes, ReadFile(dir_.File("bad.vdoc"))) << "repair changed the damaged document";
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedDocumentCase, ::testing::ValuesIn(DamageCases), [](const auto& param) {
    // GoogleTest accepts only letters, digits and underscores here, so "cut inside a band" becomes
    // "cut_inside_a_band". Names must still differ after this.
    std::string name = param.param.name;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST_F(DamagedDocument, RepairNeverReplacesAFile) {
    std::vector<uint8_t> bytes = good_;
    // Dropping the last byte gives repair real damage to work on, so the refusal is about the
    // output name.
    bytes.resize(bytes.size() - 1);
    WriteFile(dir_.File("bad.vdoc"), bytes);
    WriteFile(dir_.File("taken.vdoc"), {'k', 'e', 'e', 'p'});
    // The second output is the input itself, which must be refused in the same way and keep its
    // damaged bytes.
    for (const char* output : {"taken.vdoc", "bad.vdoc"}) {
        const ProgramRun run = Tool({"repair", "bad.vdoc", "-o", output});
        EXPECT_EQ(run.status, 1) << output;
        EXPECT_NE(run.err.find(std::string(output) + " already exists"), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadFile(dir_.File("taken.vdoc")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(ReadFile(dir_.File("bad.vdoc")), bytes);
}

// Things that are not regular files are refused at once: reading a pipe
// would wait for a writer, and /dev/zero would never end.
TEST_F(DamagedDocument, NonRegularFilesAreRefusedWithoutReading) {
    // Each input is paired with the words that must explain its refusal, both from the check and
    // from the commands.
    std::vector<std::pair<std::string, std::string>> inputs = {{dir_.File("folder"), "it is a folder"}};
    std::filesystem::create_directories(dir_.File("folder"));
#if defined(_WIN32)
    inputs.push_back({"NUL", "it is a device or a pipe"});
#else
    // Nothing ever opens this FIFO for writing, so a command that opened it in the ordinary way
    // would hang.
    ASSERT_EQ(::mkfifo(dir_.File("fifo").c_str(), 0600), 0);
    inputs.push_back({dir_.File("fifo"), "it is a pipe (FIFO)"});
    inputs.push_back({"/dev/zero", "it is a character device"});
#endif
    for (const auto& [path, words] : inputs) {
        SCOPED_TRACE(path);
        const auto damage = document::CheckDocumentFile(path);
        ASSERT_TRUE(damage);
        EXPECT_EQ(damage->offset, 0u);
        EXPECT_NE(damage->message.find(words), std::string::npos) << damage->message;
        const std::vector<std::vector<std::string>> commands = {
            {"list", path},
            {"list", "--json", path},
            {"repair", path, "-o", "fixed.vdoc"},
#if TIFFIMPORT_TOOL_RENDERS
            {"render", "-o", "out.png", path},
#endif
        };
        for (const auto& args : commands) {
            const ProgramRun run = Tool(args);
            EXPECT_EQ(run.status, 1) << args[0];
            // The reason must directly follow the path, in the same wording for each command.
            EXPECT_NE(run.err.find("cannot read " + path + ": " + words), std::string::npos) << run.err;
            // Unlike a damaged regular file, these inputs get no listing at all, not even with
            // --json.
            EXPECT_TRUE(run.out.empty()) << run.out;
        }
        EXPECT_FALSE(FileExists(dir_.File("fixed.vdoc")));
        EXPECT_FALSE(FileExists(dir_.File("out.png")));
    }
}

}  // namespace
