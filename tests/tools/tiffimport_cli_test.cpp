// The built tiffimport program end to end (TIFFIMPORT_BUILT_TOOL), loading the
// built filter module (TIFFIMPORT_MODULE): exit statuses, refusing to
// overwrite, appending, a failed import leaving the document byte for byte
// as it was, the one-line failure message, batch import, list --json, and
// render checked pixel by pixel against the document and the source (or,
// in a build without libpng, render saying that it is not there).
#include <gtest/gtest.h>

#if TIFFIMPORT_TOOL_RENDERS
#include <png.h>
#endif

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "tests/tools/mini_json.h"
#include "tests/tools/run_program.h"
#include "tools/document/document_reader.h"
#include "tools/document/image_pixels.h"

namespace {

using namespace testsupport;

using ToolRun = ProgramRun;

// Counts occurrences that do not overlap: the search goes on behind each match. The part must not
// be empty, since an empty one is found again at the same place and the loop would not end.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// ---- TIFF sources ------------------------------------------------------

constexpr uint16_t W = 5, H = 3;

// The pixels row by row with R, G and B side by side, as the TIFF stores them. The sum goes up to
// 4 * 50 + 2 * 70 + 2 * 90 = 520, so the cast wraps it modulo 256 (520 becomes 8). The tests
// rebuild their expected pixels from this same function.
std::vector<uint8_t> RgbSamples() {
    std::vector<uint8_t> data;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) data.push_back(static_cast<uint8_t>(x * 50 + y * 70 + c * 90));
    return data;
}

// Only the tag takes the compression value; the data stays the plain samples whatever it says.
// That is enough for files which have to be refused for their compression. With dataBytes below 45
// the strip still claims W * H * 3 = 45 bytes, so the file promises more than it holds.
std::vector<uint8_t> RgbTiff(uint16_t compression = 1, size_t dataBytes = size_t{W} * H * 3) {
    std::vector<uint8_t> data = RgbSamples();
    // Cuts the tail off for a short file. A size above 45 would append zero bytes instead.
    data.resize(dataBytes);
    return TiffBuilder()
        .Short(TagImageWidth, {W})
        .Short(TagImageLength, {H})
        .Short(TagBitsPerSample, {8, 8, 8})
        .Short(TagCompression, {compression})
        .Short(TagPhotometric, {2})
        .StripOffsetsToData()
        .Short(TagSamplesPerPixel, {3})
        .Short(TagRowsPerStrip, {H})
        .Long(TagStripByteCounts, {static_cast<uint32_t>(W * H * 3)})
        .Data(data)
        .Build();
}

// 10 x 4 bilevel, min-is-white (photometric 0), 2 bytes per row.
const std::vector<uint8_t> BilevelRows = {0xF0, 0x40, 0x0F, 0x80, 0xAA, 0xC0, 0x55, 0x00};

// Ten pixels of one bit need two bytes a row, the last six bits being padding, so four rows make
// the 8 bytes given as the strip's byte count. BilevelRows must keep to that size if it is edited.
std::vector<uint8_t> BilevelTiff() {
    return TiffBuilder()
        .Short(TagImageWidth, {10})
        .Short(TagImageLength, {4})
        .Short(TagBitsPerSample, {1})
        .Short(TagCompression, {1})
        .Short(TagPhotometric, {0})
        .StripOffsetsToData()
        .Short(TagSamplesPerPixel, {1})
        .Short(TagRowsPerStrip, {4})
        .Long(TagStripByteCounts, {8})
        .Data(BilevelRows)
        .Build();
}

// 4 x 2 palette image, 8 bits: colour k is (k, 255 - k, 2k mod 256) in the
// high bytes of the TIFF colour map.
const std::vector<uint8_t> PaletteIndices = {0, 1, 2, 255, 128, 64, 32, 16};

// A TIFF colour map holds 256 reds, then 256 greens, then 256 blues, not triples, hence the
// offsets 256 and 512 below.
std::vector<uint8_t> PaletteTiff() {
    std::vector<uint16_t> map(3 * 256);
    // Colour 128, for example, becomes red 0x8000, green 0x7F00 and blue 0, as 2 * 128 wraps to 0.
    // The three channels differ for nearly every index, so swapped channels or a wrong index show
    // in the rendered pixels.
    for (int k = 0; k < 256; ++k) {
        map[k] = static_cast<uint16_t>(k << 8);
        map[256 + k] = static_cast<uint16_t>((255 - k) << 8);
        map[512 + k] = static_cast<uint16_t>(((2 * k) & 255) << 8);
    }
    return TiffBuilder()
        .Short(TagImageWidth, {4})
        .Short(TagImageLength, {2})
        .Short(TagBitsPerSample, {8})
        .Short(TagCompression, {1})
        .Short(TagPhotometric, {3})
        .StripOffsetsToData()
        .Short(TagSamplesPerPixel, {1})
        .Short(TagRowsPerStrip, {2})
        .Long(TagStripByteCounts, {8})
        .ColorMap(map)
        .Data(PaletteIndices)
        .Build();
}

// ---- The fixture -------------------------------------------------------

class TiffimportCli : public ::testing::Test {
protected:
    // Runs before each test, on a new fixture object. The sources are written straight into the
    // temporary folder, where the program also runs, so that tests can pass bare names such as
    // rgb.tif on the command line.
    void SetUp() override {
        tool_ = Absolute(TIFFIMPORT_BUILT_TOOL);
        // The program finds the module through this, as a user's shell would
        // set it.  Absolute, because the program runs in the temporary
        // folder, which under wine is on another drive than the build.
        UseFilterModule(TIFFIMPORT_BUILT_MODULE);
        WriteFile(dir_.File("rgb.tif"), RgbTiff());
        WriteFile(dir_.File("bilevel.tif"), BilevelTiff());
        WriteFile(dir_.File("palette.tif"), PaletteTiff());
        WriteFile(dir_.File("lzw.tif"), RgbTiff(5));                   // refused by the filter
        // 45 - 7 = 38 bytes of samples under a strip byte count of 45.
        WriteFile(dir_.File("short.tif"), RgbTiff(1, W * H * 3 - 7));  // refused by the converter
    }

    // Resolves against the test's own current folder. A relative path handed on as it is would be
    // looked up in the temporary folder, where the program runs.
    static std::string Absolute(const std::string& path) { return std::filesystem::absolute(path).string(); }

    // Runs the program in the temporary folder; stdout and stderr go to
    // files there, so stderr is never a terminal (plain progress lines).
    ToolRun Tool(const std::vector<std::string>& args) { return RunProgram(tool_, args, dir_.Path()); }

    std::vector<uint8_t> Bytes(const std::string& name) { return ReadFile(dir_.File(name)); }
    // Reads and parses the file anew at each call, so the result shows the document as it was at
    // that moment. Call it again after another run of the program has changed the file.
    document::Document Doc(const std::string& name) { return document::ParseDocument(Bytes(name)); }

    TempDir dir_;
    std::string tool_;
};

// Shows both streams of the program when the status is wrong. The run argument is named three
// times in the expansion, so pass a variable and not a call to Tool, which could run the program
// again while the failure is being printed.
#define EXPECT_EXIT_STATUS(run, expected) \
    EXPECT_EQ((run).status, expected) << "stdout:\n" << (run).out << "stderr:\n" << (run).err

// ---- Usage -------------------------------------------------------------

TEST_F(TiffimportCli, UsageErrorsExitTwoWithAHintToHelp) {
    // Options missing their value, options that exclude each other, and page lists that are zero,
    // reversed, incomplete, not numeric or reach up to 70000. The .vdoc files named here do not
    // exist, so status 2 rather than 1 also shows that the arguments are judged before any file is
    // opened. The render lines hold in a build without libpng too.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"import"},
        {"import", "rgb.tif"},
        {"import", "-o"},
        {"import", "--bogus", "-o", "x.vdoc", "rgb.tif"},
        {"import", "--jobs", "2", "-o", "x.vdoc", "rgb.tif"},
        {"import", "--jobs", "0", "--out-dir", "out", "rgb.tif"},
        {"import", "--append", "--out-dir", "out", "rgb.tif"},
        {"import", "-o", "x.vdoc", "--out-dir", "out", "rgb.tif"},
        {"import", "--pages", "0", "-o", "x.vdoc", "rgb.tif"},
        {"import", "--pages", "3-1", "-o", "x.vdoc", "rgb.tif"},
        {"import", "--pages", "1,", "-o", "x.vdoc", "rgb.tif"},
        {"import", "--pages", "1,,2", "-o", "x.vdoc", "rgb.tif"},
        {"import", "--pages", "first", "-o", "x.vdoc", "rgb.tif"},
        {"import", "--pages", "1-70000", "-o", "x.vdoc", "rgb.tif"},
        {"import", "-o", "x.vdoc", "rgb.tif", "--pages"},
        {"info"},
        {"info", "--bogus", "rgb.tif"},
        {"list"},
        {"list", "a.vdoc", "b.vdoc"},
        {"render", "a.vdoc"},
        {"render", "--image", "0", "-o", "a.png", "a.vdoc"},
        {"render", "--image", "x", "-o", "a.png", "a.vdoc"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        const ToolRun run = Tool(args);
        EXPECT_EXIT_STATUS(run, 2);
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
        // x.vdoc and out are the outputs the import cases name; a usage error must be found before
        // either is created.
        EXPECT_FALSE(FileExists(dir_.File("x.vdoc")));
        EXPECT_FALSE(FileExists(dir_.File("out")));
    }
}

// info on single-page files: one page each, with what the import does.
TEST_F(TiffimportCli, InfoListsEachPageWithWhatImportingItDoes) {
    // The data is not really deflated, only tagged so; info has to judge the page by its tag.
    WriteFile(dir_.File("deflate.tif"), RgbTiff(8));
    const ToolRun run = Tool({"info", "--json", "rgb.tif", "lzw.tif", "bilevel.tif", "deflate.tif"});
    // Status 0 although two of the pages would be refused: for info a refusal is part of the
    // answer, not a failure of the command.
    EXPECT_EXIT_STATUS(run, 0);
    const auto json = minijson::Parse(run.out);
    ASSERT_TRUE(json.has_value()) << run.out;
    struct Expected {
        // Numbers are compared as info prints them, from the source file. For rgb.tif that means 8
        // bits per sample, although the imported image keeps only 5.
        uint64_t width, bits, samples, compression;
        const char* outcome;
        const char* message;
        const char* photometricName;  // as TIFF 6.0 and the technical notes name them
        const char* compressionName;
    };
    // In the order of the files on the command line, since the loop pairs the two lists by index.
    const Expected expected[] = {{W, 8, 3, 1, "imports", "", "RGB", "none"},
                                 {W, 8, 3, 5, "refused", "Unsupported Compression Method", "RGB", "LZW"},
                                 {10, 1, 1, 1, "imports", "", "WhiteIsZero", "none"},
                                 {W, 8, 3, 8, "refused", "Unsupported Compression Method", "RGB", "Deflate"}};
    const auto& files = (*json)["files"];
    // Stops the test when the counts differ, because the loop below indexes both lists by the same
    // i.
    ASSERT_EQ(files.items.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(files[i]["file"].text);
        ASSERT_EQ(files[i]["pages"].items.size(), 1u);
        const auto& page = files[i]["pages"][0];
        EXPECT_EQ(page["width"].Uint(), expected[i].width);
        EXPECT_EQ(page["bitsPerSample"].Uint(), expected[i].bits);
        EXPECT_EQ(page["samplesPerPixel"].Uint(), expected[i].samples);
        EXPECT_EQ(page["compression"].Uint(), expected[i].compression);
        EXPECT_EQ(page["photometricName"].text, expected[i].photometricName);
        EXPECT_EQ(page["compressionName"].text, expected[i].compressionName);
        EXPECT_EQ(page["import"]["outcome"].text, expected[i].outcome);
        // An empty expected message means that the text is not checked, not that it has to be
        // empty.
        if (*expected[i].message != '\0') { EXPECT_EQ(page["import"]["message"].text, expected[i].message); }
    }
    EXPECT_FALSE(FileExists(dir_.File("rgb.vdoc")));
}

TEST_F(TiffimportCli, HelpAndVersion) {
    const ToolRun help = Tool({"--help"});
    EXPECT_EXIT_STATUS(help, 0);
    EXPECT_NE(help.out.find("import"), std::string::npos);
    EXPECT_NE(help.out.find("render"), std::string::npos);
    // The macro is a string literal, which the compiler joins with the text after it, so help has
    // to name the module file exactly as this build names it.
    EXPECT_NE(help.out.find(TIFFIMPORT_MODULE_FILE_NAME " beside this program"), std::string::npos) << help.out;
    const ToolRun version = Tool({"--version"});
    EXPECT_EXIT_STATUS(version, 0);
    // The whole of stdout is compared, so any extra line printed with the version fails the test.
    EXPECT_EQ(version.out, "tiffimport " TIFFIMPORT_EXPECTED_VERSION "\n");
}

TEST_F(TiffimportCli, AModuleThatCannotBeLoadedIsNamed) {
    // dir_.File gives the full path, and the message has to repeat the path as it was passed. The
    // source itself is good, so only the module can be what makes this run fail.
    const ToolRun run = Tool({"import", "--module", dir_.File("missing.so"), "-o", "a.vdoc", "rgb.tif"});
    EXPECT_EXIT_STATUS(run, 1);
    EXPECT_NE(run.err.find("cannot load the filter module " + dir_.File("missing.so")), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(dir_.File("a.vdoc")));
}

// ---- Importing into one document ----------------------------------------

TEST_F(TiffimportCli, ImportsSourcesInOrderIntoANewDocument) {
    const ToolRun run = Tool({"import", "-o", "a.vdoc", "rgb.tif", "bilevel.tif", "palette.tif"});
    EXPECT_EXIT_STATUS(run, 0);
    // Compared in full: on success stdout carries this one line and nothing else.
    EXPECT_EQ(run.out, "tiffimport: wrote 3 images to a.vdoc\n");
    const auto doc = Doc("a.vdoc");
    // The streamed part is evaluated only when the assertion fails, and then damage is set, so
    // reading through it here does not touch an empty value. The loop over the images below relies
    // on the same.
    ASSERT_FALSE(doc.damage) << doc.damage->message;
    ASSERT_EQ(doc.images.size(), 3u);
    // The formats tell the three images apart, so these lines check the order of the sources as
    // well as the conversion. An 8-bit RGB source is stored as 5 bits per channel.
    EXPECT_EQ(doc.images[0].format, document::PixelFormat::Rgb555);
    EXPECT_EQ(doc.images[1].format, document::PixelFormat::Bilevel);
    EXPECT_EQ(doc.images[2].format, document::PixelFormat::Indexed);
    for (const auto& image : doc.images) EXPECT_FALSE(image.problem) << image.problem->message;
}

// Neither --module nor TIFFIMPORT_MODULE: the program looks beside itself and
// in ../lib, where the build puts the module.
TEST_F(TiffimportCli, FindsTheBuiltModuleWithoutBeingTold) {
    // Copied into a string before the variable is changed, since the pointer from getenv need not
    // stay good after that. The variable has to be set at this point, which SetUp sees to.
    const std::string module = std::getenv("TIFFIMPORT_MODULE");
    SetEnvironment("TIFFIMPORT_MODULE", nullptr);
    const ToolRun run = Tool({"import", "-o", "a.vdoc", "rgb.tif"});
    // Put back right after the run and before any check. The environment belongs to the whole test
    // process, so a change left in place would reach the tests that follow.
    SetEnvironment("TIFFIMPORT_MODULE", module.c_str());
    EXPECT_EXIT_STATUS(run, 0);
    EXPECT_EQ(Doc("a.vdoc").images.size(), 1u);
}

// --module wins over TIFFIMPORT_MODULE, whichever of the two is wrong.
TEST_F(TiffimportCli, TheModuleOptionLoadsTheGivenModule) {
    const std::string built = std::getenv("TIFFIMPORT_MODULE");
    const std::string missing = dir_.File("no-such-module");
    struct Case {
        // environment goes into TIFFIMPORT_MODULE and option goes to --module for the same run.
        std::string environment, option;
        int exitStatus;
    };
    // One path is good and the other bad in both cases, so the exit status alone tells which one
    // the program used. If the environment won, the two statuses would be swapped.
    const Case cases[] = {{missing, built, 0}, {built, missing, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("--module " + c.option);
        // The output of an earlier round would make import refuse with "already exists", a failure
        // that has nothing to do with the module.
        std::remove(dir_.File("a.vdoc").c_str());
        SetEnvironment("TIFFIMPORT_MODULE", c.environment.c_str());
        const ToolRun run = Tool({"import", "--module", c.option, "-o", "a.vdoc", "rgb.tif"});
        SetEnvironment("TIFFIMPORT_MODULE", built.c_str());
        EXPECT_EXIT_STATUS(run, c.exitStatus);
        if (c.exitStatus != 0) {
            // The message must name the path given by the option; the path in the environment is
            // the good one in this case.
            EXPECT_NE(run.err.find("cannot load the filter module " + missing), std::string::npos) << run.err;
        }
    }
}

TEST_F(TiffimportCli, RefusesToOverwriteAnExistingFile) {
    // The content is no document, and the refusal must come from the mere existence of the file.
    // The bytes are compared afterwards because a program could report the refusal after it had
    // already truncated the file.
    WriteFile(dir_.File("a.vdoc"), {'k', 'e', 'e', 'p'});
    const ToolRun run = Tool({"import", "-o", "a.vdoc", "rgb.tif"});
    EXPECT_EXIT_STATUS(run, 1);
    EXPECT_NE(run.err.find("a.vdoc already exists; use --force"), std::string::npos) << run.err;
    EXPECT_EQ(Bytes("a.vdoc"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

// The failing source comes first on purpose, so the old file has to outlast one failure and give
// way only at the first success. The run still exits 1, because one source was lost, but the
// document is complete with the one good image.
TEST_F(TiffimportCli, ForceReplacesTheFileOnceAnImageIsImported) {
    WriteFile(dir_.File("a.vdoc"), {'k', 'e', 'e', 'p'});
    const ToolRun run = Tool({"import", "--force", "-o", "a.vdoc", "lzw.tif", "rgb.tif"});
    EXPECT_EXIT_STATUS(run, 1);  // lzw.tif failed
    const auto doc = Doc("a.vdoc");
    ASSERT_FALSE(doc.damage) << doc.damage->message;
    EXPECT_EQ(doc.images.size(), 1u);
    // The program's private files are named after the document with a leading dot, such as
    // .a.vdoc.tiffimport-held01, so this prefix finds them and not a.vdoc itself.
    EXPECT_EQ(dir_.Entries(".a.vdoc").size(), 0u) << "a temporary file was left behind";
}

// The counterpart of the test above: --force permits replacing the file but must not empty or
// delete it when there is nothing to put in its place.
TEST_F(TiffimportCli, ForceKeepsTheOldFileWhenNothingImports) {
    WriteFile(dir_.File("a.vdoc"), {'k', 'e', 'e', 'p'});
    const ToolRun run = Tool({"import", "--force", "-o", "a.vdoc", "lzw.tif"});
    EXPECT_EXIT_STATUS(run, 1);
    EXPECT_EQ(Bytes("a.vdoc"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_NE(run.out.find("nothing was written; a.vdoc is unchanged"), std::string::npos) << run.out;
    EXPECT_EQ(dir_.Entries(".a.vdoc").size(), 0u);
}

// Outputs refused with or without --force, on every system: what Windows
// and POSIX each say a name is differs in the calls, not in the outcome.
// Holds a file as a running tiffimport does: locked (on Windows the byte
// the program locks), exclusively for a document's writer lock, shared for
// a private file it writes.
class HeldFile {
public:
    // Creates the file if it is not there and asks for the lock without waiting. A constructor
    // returns no result, so a failure to open or to lock shows only through Locked().
    HeldFile(const std::string& path, bool exclusive) {
#if defined(_WIN32)
        // Sharing read, write and delete lets the program under test open the same file, so that
        // it meets the lock and not a sharing violation. Delete-on-close removes the file once its
        // last handle is closed.
        handle_ = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        OVERLAPPED at{};
        // The high half of a 64-bit offset: 0x40000000 * 2^32 = 2^62. Windows allows a lock past
        // the end of a file, and since only that single byte is locked, the content can still be
        // read and written.
        at.OffsetHigh = 0x40000000;
        // An invalid handle ends the expression before the lock call and leaves locked_ false.
        // Without LOCKFILE_FAIL_IMMEDIATELY the call would wait for another holder, and the test
        // would hang instead of failing.
        locked_ = handle_ != INVALID_HANDLE_VALUE &&
                  ::LockFileEx(handle_, (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                               0, &at);
#else
        // Read access is enough, as flock does not ask for write access even for an exclusive
        // lock.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT, 0600);
        // flock ties the lock to this opening of the file, so an opening made by the program
        // conflicts with it. Two shared locks can stand together; an exclusive one stands alone.
        locked_ = fd_ >= 0 && ::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
#endif
    }
    // Closing the file gives the lock back. On Windows it also deletes the file; elsewhere the
    // file stays in the temporary folder, unlocked.
    ~HeldFile() {
#if defined(_WIN32)
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
#else
        if (fd_ >= 0) ::close(fd_);
#endif
    }
    // A copy would close the same handle or descriptor a second time.
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    // Tests assert this before relying on the lock; without it a refused lock would make the
    // program look wrong for ignoring a holder that was not there.
    [[nodiscard]] bool Locked() const { return locked_; }

private:
#if defined(_WIN32)
    // The value CreateFileA also returns on failure, so the destructor needs one test for both
    // cases.
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
    bool locked_ = false;
};

// Another tiffimport writing the document.
class OtherWriter : public HeldFile {
public:
    // The writer lock is a file of its own beside the document, its name with .lock added, and is
    // held exclusively. The document itself stays free to be read, which the test needs for
    // comparing its bytes.
    explicit OtherWriter(const std::string& document) : HeldFile(document + ".lock", true) {}
};

// Both ways of changing an existing document are tried while the lock is held, since --force
// overrides the existence check but not another writer. The holder lives to the end of the test
// and so covers both runs.
TEST_F(TiffimportCli, ASecondWriterIsRefusedAndChangesNothing) {
    ASSERT_EQ(Tool({"import", "-o", "a.vdoc", "rgb.tif"}).status, 0);
    const auto before = Bytes("a.vdoc");
    const OtherWriter other(dir_.File("a.vdoc"));
    ASSERT_TRUE(other.Locked());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"import", "--append", "-o", "a.vdoc", "bilevel.tif"},
          std::vector<std::string>{"import", "--force", "-o", "a.vdoc", "bilevel.tif"}}) {
        const ToolRun run = Tool(args);
        EXPECT_EXIT_STATUS(run, 1);
        EXPECT_NE(run.err.find("a.vdoc is locked by another process"), std::string::npos) << run.err;
        EXPECT_EQ(Bytes("a.vdoc"), before);
    }
}

// render and repair write their output beside its name without the
// document's writer lock: a writer of that name, finding the lock file a
// killed writer left, removes only the private files that no running
// process holds.
TEST_F(TiffimportCli, AWriterRemovesOnlyAbandonedPrivateFilesBesideItsDocument) {
    // Both names follow the pattern of the program's private files for a.vdoc. They differ in
    // whether a lock is held on them, and that alone must decide which is removed.
    const std::string held = dir_.File(".a.vdoc.tiffimport-held01");
    const std::string abandoned = dir_.File(".a.vdoc.tiffimport-left01");
    WriteFile(abandoned, {'x'});
    // Creates the file as well as locking it, so it needs no WriteFile as the abandoned one does.
    // It is locked shared, the way the program holds a private file it is writing.
    const HeldFile running(held, false);
    ASSERT_TRUE(running.Locked());
    // The order matters: the first run creates a.vdoc, which the second appends to. Together they
    // give the two images counted at the end.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"import", "-o", "a.vdoc", "rgb.tif"},
                                                 std::vector<std::string>{"import", "--append", "-o", "a.vdoc",
                                                                          "bilevel.tif"}}) {
        // An empty lock file that nobody holds, as a killed writer leaves it. It is written again
        // for each run because a finished run takes its lock file away.
        WriteFile(dir_.File("a.vdoc.lock"), {});
        const ToolRun run = Tool(args);
        EXPECT_EXIT_STATUS(run, 0);
        EXPECT_TRUE(std::filesystem::exists(held)) << "a running process's file was removed";
        EXPECT_FALSE(std::filesystem::exists(abandoned));
        // Restores the abandoned file, which the run has just removed, for the next round.
        WriteFile(abandoned, {'x'});
    }
    EXPECT_EQ(Doc("a.vdoc").images.size(), 2u);
}

TEST_F(TiffimportCli, RefusesOutputsThatAreAnInputOrNoFile) {
    ASSERT_EQ(Tool({"import", "-o", "a.vdoc", "rgb.tif"}).status, 0);
    std::filesystem::create_directory(dir_.File("folder.vdoc"));
    std::filesystem::create_directory(dir_.File("out"));
    // Case 4 is an input in the output folder that already has the name its own document would
    // get: out/rgb.vdoc imported into out is written to out/rgb.vdoc.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    std::vector<Case> cases = {
        {{"import", "--force", "-o", "rgb.tif", "rgb.tif"}, "rgb.tif is the same file as the input rgb.tif"},
        {{"import", "--append", "-o", "a.vdoc", "a.vdoc"}, "a.vdoc is the same file as the input a.vdoc"},
        {{"import", "--force", "-o", "folder.vdoc", "rgb.tif"}, "folder.vdoc is a folder"},
        {{"import", "--force", "--out-dir", "out", "out/rgb.vdoc"}, "is the same file as the input"},
    };
    // An ordinary if and not #if, so the macro has to be defined as a number, 0 or 1, in every
    // build of this test. The case is compiled even where render is left out.
    if (TIFFIMPORT_TOOL_RENDERS)
        cases.push_back(
            {{"render", "--force", "-o", "a.vdoc", "a.vdoc"}, "a.vdoc is the same file as the input a.vdoc"});
    // TIFF bytes under a document's name, so it is a valid source and the refusal must come from
    // the clash of the names. The folder has to exist by now.
    WriteFile(dir_.File("out/rgb.vdoc"), Bytes("rgb.tif"));
    const auto source = Bytes("rgb.tif"), doc = Bytes("a.vdoc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2] + " " + c.args[3]);
        const ToolRun run = Tool(c.args);
        EXPECT_EXIT_STATUS(run, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // All three files are compared after every case, whichever one was the output, so a case
        // that damages a file it should not touch is caught at once.
        EXPECT_EQ(Bytes("rgb.tif"), source);
        EXPECT_EQ(Bytes("a.vdoc"), doc);
        EXPECT_EQ(Bytes("out/rgb.vdoc"), source);
        // The dot at the end of the prefix leaves out a.vdoc itself and matches names such as
        // a.vdoc.lock.
        EXPECT_EQ(dir_.Entries("a.vdoc.").size(), 0u) << "a lock or journal was left behind";
    }
}

// Appending must leave what was there as an exact prefix of the new file, so offsets of existing
// records stay good. The size is asserted first because std::equal reads as many bytes from the
// new file as the old one had.
TEST_F(TiffimportCli, AppendAddsImagesAndKeepsTheExistingBytes) {
    ASSERT_EQ(Tool({"import", "-o", "a.vdoc", "bilevel.tif"}).status, 0);
    const auto before = Bytes("a.vdoc");
    const ToolRun run = Tool({"import", "--append", "-o", "a.vdoc", "palette.tif", "rgb.tif"});
    EXPECT_EXIT_STATUS(run, 0);
    EXPECT_NE(run.out.find("added 2 images to a.vdoc"), std::string::npos) << run.out;
    const auto after = Bytes("a.vdoc");
    ASSERT_GT(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    EXPECT_EQ(Doc("a.vdoc").images.size(), 3u);
}

// --append does not fall back to creating a document, and it checks that the target is one before
// writing to it. The second run names a valid TIFF as its target, which must come through
// unharmed; RgbTiff gives the same bytes at each call, so it serves as the original.
TEST_F(TiffimportCli, AppendRefusesAMissingFileOrOneThatIsNoDocument) {
    ToolRun run = Tool({"import", "--append", "-o", "a.vdoc", "rgb.tif"});
    EXPECT_EXIT_STATUS(run, 1);
    EXPECT_NE(run.err.find("a.vdoc does not exist"), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(dir_.File("a.vdoc")));
    run = Tool({"import", "--append", "-o", "rgb.tif", "bilevel.tif"});
    EXPECT_EXIT_STATUS(run, 1);
    EXPECT_NE(run.err.find("rgb.tif is not a document"), std::string::npos) << run.err;
    EXPECT_EQ(Bytes("rgb.tif"), RgbTiff());
}

// A refused file (the filter's own status, already shown: bit 15) and a file
// the converter refuses after the filter has written the graphic record and
// the placeholder header (a host status, bit 15 clear).
struct FailedImportCase {
    // Appended to the command line as it is; missing.tif is deliberately a file that SetUp does
    // not write.
    const char* source;
    const char* text;
    const char* status;  // empty: the line is the text alone, which names the source
};

// googletest finds this by argument lookup and prints the source name for a parameter instead of a
// dump of its bytes.
void PrintTo(const FailedImportCase& c, std::ostream* os) { *os << c.source; }

// WithParamInterface adds GetParam to a fixture that is already derived from ::testing::Test, so
// the parameterized tests share the sources and helpers of TiffimportCli.
class TiffimportFailedImport : public TiffimportCli, public ::testing::WithParamInterface<FailedImportCase> {};

TEST_P(TiffimportFailedImport, LeavesTheDocumentByteIdenticalAndSaysSoOnce) {
    const auto& c = GetParam();
    ASSERT_EQ(Tool({"import", "-o", "a.vdoc", "rgb.tif", "bilevel.tif"}).status, 0);
    // Two images are in the document before the failure, so a rollback to the wrong length or a
    // rewritten index would change these bytes.
    const auto before = Bytes("a.vdoc");
    const ToolRun run = Tool({"import", "--append", "-o", "a.vdoc", c.source});
    EXPECT_EXIT_STATUS(run, 1);
    EXPECT_EQ(Bytes("a.vdoc"), before);
    // A refusal that --convert would cure goes on with how ("; --convert ...").
    const std::string line = std::string("tiffimport: ") +
                             (*c.status == '\0' ? c.text : c.source + std::string(": ") + c.text + " (status " + c.status + ")");
    // For lzw.tif the text is "tiffimport: lzw.tif: Unsupported Compression Method (status
    // 0x9D09)". It is searched for and not compared whole, since more may follow it on the line.
    EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    // Once only: a message shown by both the filter and the program would be counted twice.
    EXPECT_EQ(Count(run.err, c.text), 1u) << run.err;
    EXPECT_NE(run.out.find("nothing was written; a.vdoc is unchanged"), std::string::npos) << run.out;
}

// The statuses show the two origins: 0x9D09 & 0x8000 is not zero, while 0x0402 & 0x8000 is.
INSTANTIATE_TEST_SUITE_P(Cases, TiffimportFailedImport,
                         ::testing::Values(FailedImportCase{"lzw.tif", "Unsupported Compression Method", "0x9D09"},
                                           FailedImportCase{"short.tif",
                                                            "the image data is shorter than the image needs", "0x0402"},
                                           FailedImportCase{"missing.tif",
                                                            "cannot read missing.tif: there is no such file", ""}));

// Bad and good sources alternate, so each good one is imported right after a failure and would
// show anything that failure left behind.
TEST_F(TiffimportCli, AFailureBetweenGoodSourcesCostsOnlyThatSource) {
    const ToolRun run = Tool({"import", "-o", "a.vdoc", "lzw.tif", "rgb.tif", "short.tif", "bilevel.tif"});
    EXPECT_EXIT_STATUS(run, 1);
    EXPECT_EQ(run.out, "tiffimport: wrote 2 images to a.vdoc\n");
    EXPECT_EQ(Count(run.err, "Unsupported Compression Method"), 1u) << run.err;
    EXPECT_EQ(Count(run.err, "0x9D09"), 1u) << run.err;
    EXPECT_EQ(Count(run.err, "(status 0x0402)"), 1u) << run.err;
    // The same two imports made without the failures give the same bytes.
    ASSERT_EQ(Tool({"import", "-o", "b.vdoc", "rgb.tif", "bilevel.tif"}).status, 0);
    // Equal to the last byte, so a failed source leaves no gap, no record and no skipped number
    // behind. It also requires that the same import gives the same bytes each time.
    EXPECT_EQ(Bytes("a.vdoc"), Bytes("b.vdoc"));
}

// The wording differs from that for an existing file: "was not created" here, "is unchanged"
// there. stdout holds only this line, as the failures go to stderr.
TEST_F(TiffimportCli, NothingIsCreatedWhenEverySourceFails) {
    const ToolRun run = Tool({"import", "-o", "a.vdoc", "lzw.tif", "short.tif"});
    EXPECT_EXIT_STATUS(run, 1);
    EXPECT_FALSE(FileExists(dir_.File("a.vdoc")));
    EXPECT_EQ(run.out, "tiffimport: nothing was written; a.vdoc was not created\n");
}

// ---- A file that cannot be read -----------------------------------------

// Every command that reads a file says the same of one that is missing, a
// folder or unreadable, before it makes anything.
struct UnreadableInputCase {
    // Also the name the message has to show. For the folder case it matches the folder made at the
    // start of the test.
    const char* name;
    const char* why;
    bool locked;  // made unreadable, which root is not kept from reading
};

void PrintTo(const UnreadableInputCase& c, std::ostream* os) { *os << c.name; }

class TiffimportUnreadableInput : public TiffimportCli, public ::testing::WithParamInterface<UnreadableInputCase> {};

TEST_P(TiffimportUnreadableInput, EveryCommandSaysTheSameBeforeMakingAnything) {
    const auto& c = GetParam();
    // Made for every case, though only the case of that name passes it as an input.
    std::filesystem::create_directories(dir_.File("folder"));
    if (c.locked) {
#if defined(_WIN32)
        GTEST_SKIP() << "a file's mode bits do not keep it from being read";
#else
        // Mode bits do not stop root, so the program would read the file and the expected failure
        // would not come.
        if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
        WriteFile(dir_.File("locked.tif"), RgbTiff());
        ASSERT_EQ(::chmod(dir_.File("locked.tif").c_str(), 0), 0);
#endif
    }
    struct Command {
        std::vector<std::string> args;  // the file is added last
        const char* shown;              // how the message names it, before the name
    };
    // The input goes at the end of each command, so after -T it becomes the file list and not a
    // source, and the message has to say so.
    const std::vector<Command> commands = {
        {{"import", "-o", "made.vdoc"}, ""},
        {{"import", "--out-dir", "out"}, ""},
        {{"import", "-o", "made.vdoc", "-T"}, "the file list "},
        {{"info"}, ""},
        {{"info", "--json"}, ""},
        {{"list"}, ""},
        {{"repair", "-o", "made.vdoc"}, ""},
#if TIFFIMPORT_TOOL_RENDERS
        {{"render", "-o", "made.png"}, ""},
#endif
    };
    for (const Command& command : commands) {
        std::vector<std::string> args = command.args;
        args.push_back(c.name);
        const ToolRun run = Tool(args);
        SCOPED_TRACE(args[0] + " " + args[1]);
        EXPECT_EXIT_STATUS(run, 1);
        // With -T and missing.tif this is "tiffimport: cannot read the file list missing.tif:
        // there is no such file"; for the other commands nothing stands between "read" and the
        // name.
        EXPECT_NE(run.err.find(std::string("tiffimport: cannot read ") + command.shown + c.name + ": " + c.why),
                  std::string::npos)
            << run.err;
        // A status number belongs to an import that the filter or the converter refused. These
        // inputs fail earlier, at reading, and so have none.
        EXPECT_EQ(run.err.find("status 0x"), std::string::npos) << run.err;
        for (const char* made : {"made.vdoc", "made.png"}) EXPECT_FALSE(FileExists(dir_.File(made))) << made;
        // The output folder itself may have been created, but it must hold nothing.
        EXPECT_TRUE(!std::filesystem::exists(dir_.File("out")) || std::filesystem::is_empty(dir_.File("out")));
        // Gives the next command a fresh start, so that a leftover is blamed on the command that
        // made it.
        std::filesystem::remove_all(dir_.File("out"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TiffimportUnreadableInput,
                         ::testing::Values(UnreadableInputCase{"missing.tif", "there is no such file", false},
                                           UnreadableInputCase{"folder", "it is a folder, not a file", false},
                                           UnreadableInputCase{"locked.tif", "permission denied", true}));

#if !defined(_WIN32)
// The watched folder is read as a folder: the same words, a folder's way.
TEST_F(TiffimportCli, TheWatchedFolderIsNamedTheSameWay) {
    // The opposite of the file cases: here a plain file is the wrong kind of input and a folder
    // the right one.
    const std::pair<const char*, const char*> cases[] = {{"missing", "there is no such folder"},
                                                         {"rgb.tif", "it is a file, not a folder"}};
    for (const auto& [name, why] : cases) {
        const ToolRun run = Tool({"watch", name, "-o", "made.vdoc"});
        EXPECT_EXIT_STATUS(run, 1);
        EXPECT_NE(run.err.find(std::string("cannot read ") + name + ": " + why), std::string::npos) << run.err;
        EXPECT_FALSE(FileExists(dir_.File("made.vdoc")));
    }
}
#endif

// ---- Batch ------------------------------------------------------------

TEST_F(TiffimportCli, BatchWritesOneDocumentPerGoodSource) {
    // Two sources with the same base name in different folders, whose documents would both be
    // called pic.vdoc in the one output folder.
    std::filesystem::create_directories(dir_.File("one"));
    std::filesystem::create_directories(dir_.File("two"));
    WriteFile(dir_.File("one/pic.tif"), RgbTiff());
    WriteFile(dir_.File("two/pic.tif"), BilevelTiff());
    const ToolRun run = Tool({"import", "--jobs", "3", "--out-dir", "out", "one/pic.tif", "lzw.tif", "two/pic.tif",
                              "palette.tif", "short.tif"});
    EXPECT_EXIT_STATUS(run, 1);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.File("out")))
        names.push_back(e.path().filename().string());
    // A directory iterator gives the entries in no set order. Comparing the complete list also
    // catches temporary and lock files left in the folder.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"palette.vdoc", "pic-2.vdoc", "pic.vdoc"}));
    // The plain name goes to the source that comes first on the command line and -2 to the second,
    // even with three jobs at work. The formats tell which source ended up in which document.
    EXPECT_EQ(Doc("out/pic.vdoc").images.at(0).format, document::PixelFormat::Rgb555);
    EXPECT_EQ(Doc("out/pic-2.vdoc").images.at(0).format, document::PixelFormat::Bilevel);
    EXPECT_EQ(Doc("out/palette.vdoc").images.size(), 1u);
    EXPECT_NE(run.out.find("wrote 3 of 5 documents to out"), std::string::npos) << run.out;
    // Cut off at the summary, so that the lines printed earlier for the same failures cannot
    // satisfy the checks below. If the summary is absent, substr throws and the test fails there.
    const std::string summary = run.err.substr(run.err.find("2 of 5 imports failed"));
    EXPECT_NE(summary.find("lzw.tif: Unsupported Compression Method (status 0x9D09)"), std::string::npos) << run.err;
    EXPECT_NE(summary.find("short.tif: the image data is shorter"), std::string::npos) << run.err;
}

// Each failure is said as it happens, as with -o, on several threads and
// with stderr no terminal; the summary names them again.  -q leaves the
// summary alone.
TEST_F(TiffimportCli, BatchSaysEachFailureAsItHappens) {
    const std::vector<std::string> sources = {"rgb.tif", "lzw.tif", "missing.tif", "short.tif"};
    // The beginnings of the messages, without the program's name or the status, since the running
    // lines and the summary put different text in front of them.
    const std::vector<std::string> said = {"lzw.tif: Unsupported Compression Method",
                                           "cannot read missing.tif: there is no such file",
                                           "short.tif: the image data is shorter"};
    for (const bool quiet : {false, true}) {
        // Each round has its own output folder; otherwise the rgb.vdoc of the first would be
        // refused in the second and counted as a fourth failure.
        std::vector<std::string> args = {"import", "-j3", "--out-dir", quiet ? "quiet" : "out"};
        // -q is an option of the program and goes before the command name.
        if (quiet) args.insert(args.begin(), "-q");
        args.insert(args.end(), sources.begin(), sources.end());
        const ToolRun run = Tool(args);
        SCOPED_TRACE(quiet ? "-q" : "");
        EXPECT_EXIT_STATUS(run, 1);
        const size_t summary = run.err.find("tiffimport: 3 of 4 imports failed:\n");
        ASSERT_NE(summary, std::string::npos) << run.err;
        for (const std::string& failure : said) {
            // A text that is not found gives npos, the largest size_t, which is not below summary.
            // So one comparison covers both rounds: printed before the summary without -q, and not
            // printed there with it.
            EXPECT_EQ(run.err.find("tiffimport: " + failure) < summary, !quiet) << run.err;
            // Searched from the summary on, with the two spaces that indent its entries. This
            // holds with -q too, so a quiet run still names every failure.
            EXPECT_NE(run.err.find("  " + failure, summary), std::string::npos) << run.err;
        }
    }
}

// An existing document costs only its own source: rgb.tif is refused while bilevel.tif is still
// written in the same run. The second run then shows that --force lifts the refusal.
TEST_F(TiffimportCli, BatchRefusesToOverwriteADocumentUnlessForced) {
    std::filesystem::create_directories(dir_.File("out"));
    WriteFile(dir_.File("out/rgb.vdoc"), {'k', 'e', 'e', 'p'});
    ToolRun run = Tool({"import", "--out-dir", "out", "rgb.tif", "bilevel.tif"});
    EXPECT_EXIT_STATUS(run, 1);
    EXPECT_EQ(Bytes("out/rgb.vdoc"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_NE(run.err.find("rgb.vdoc already exists; use --force"), std::string::npos) << run.err;
    EXPECT_EQ(Doc("out/bilevel.vdoc").images.size(), 1u);
    run = Tool({"import", "--force", "--out-dir", "out", "rgb.tif"});
    EXPECT_EXIT_STATUS(run, 0);
    EXPECT_EQ(Doc("out/rgb.vdoc").images.size(), 1u);
    // The private files written beside a document begin with a dot, so no name in the folder may.
    for (const auto& e : std::filesystem::directory_iterator(dir_.File("out")))
        EXPECT_NE(e.path().filename().string()[0], '.') << "a temporary file was left behind: " << e.path();
}

// ---- list --json --------------------------------------------------------

TEST_F(TiffimportCli, ListJsonParsesAndAgreesWithTheRecords) {
    // A name that needs escaping in JSON.  Windows allows neither quotes
    // nor control characters in names: there a backslash, as the folder
    // separator, is what needs it.
#if defined(_WIN32)
    std::filesystem::create_directories(dir_.File("odd name"));
    const std::string name = "odd name\\a.vdoc";
#else
    // A quote, a tab and a backslash, which JSON allows inside a string only in escaped form.
    const std::string name = "odd \"name\"\t\\.vdoc";
#endif
    ASSERT_EQ(Tool({"import", "-o", name, "rgb.tif", "palette.tif", "bilevel.tif"}).status, 0);
    const ToolRun run = Tool({"list", "--json", name});
    EXPECT_EXIT_STATUS(run, 0);
    const auto json = minijson::Parse(run.out);
    ASSERT_TRUE(json) << "not JSON:\n" << run.out;
    const auto doc = Doc(name);
    // Compared after parsing, so the name must come back exactly: escaping it twice would fail
    // just as escaping it too little would.
    EXPECT_EQ((*json)["document"].text, name);
    EXPECT_EQ((*json)["size"].Uint(), doc.bytes.size());
    EXPECT_TRUE((*json)["damage"].IsNull());
    const auto& records = (*json)["records"].items;
    // The records are compared one by one with what the document reader finds in the same file;
    // the counts must agree before both lists are indexed.
    ASSERT_EQ(records.size(), doc.records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]["offset"].Uint(), doc.records[i].offset);
        EXPECT_EQ(records[i]["length"].Uint(), doc.records[i].length);
        EXPECT_EQ(records[i]["signature"].Uint(), doc.records[i].signature);
        EXPECT_EQ(records[i]["name"].text, document::RecordName(doc.records[i].signature));
    }
    const auto& images = (*json)["images"].items;
    ASSERT_EQ(images.size(), 3u);
    // Width, height, bits per pixel, samples per pixel, bits per sample and colour count, in the
    // order of the import. The RGB image stores three 5-bit samples in 16 bits, so bits per pixel
    // is not the product of the other two, and it has no colour table; the bilevel image has two
    // colours.
    const std::vector<std::vector<uint64_t>> formats = {{5, 3, 16, 3, 5, 0}, {4, 2, 8, 1, 8, 256}, {10, 4, 1, 1, 1, 2}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& image = images[i];
        EXPECT_EQ((std::vector<uint64_t>{image["width"].Uint(), image["height"].Uint(), image["bitsPerPixel"].Uint(),
                                         image["samplesPerPixel"].Uint(), image["bitsPerSample"].Uint(),
                                         image["colorCount"].Uint()}),
                  formats[i]);
        EXPECT_TRUE(image["problem"].IsNull());
        ASSERT_EQ(image["bands"].items.size(), doc.images[i].bands.size());
        for (size_t b = 0; b < doc.images[i].bands.size(); ++b) {
            EXPECT_EQ(image["bands"][b]["offset"].Uint(), doc.images[i].bands[b].offset);
            EXPECT_EQ(image["bands"][b]["rows"].Uint(), doc.images[i].bands[b].rows);
            EXPECT_TRUE(image["bands"][b]["crcOk"].boolean);
        }
    }
}

TEST_F(TiffimportCli, ListAndRenderNameADamagedBand) {
    ASSERT_EQ(Tool({"import", "-o", "a.vdoc", "rgb.tif"}).status, 0);
    auto bytes = Bytes("a.vdoc");
    // Taken from the parsed document before the damage is done. The same offset has to come back
    // in the JSON and in the messages.
    const uint32_t band = Doc("a.vdoc").images.at(0).bands.at(0).offset;
    // An exclusive or with 1 changes the byte whatever its value, so the band no longer matches
    // its checksum. Only one bit differs and the file keeps its length, which leaves the checksum
    // as the way to notice it.
    bytes[band + 14 + 3] ^= 0x01;
    WriteFile(dir_.File("a.vdoc"), bytes);

    ToolRun run = Tool({"list", "--json", "a.vdoc"});
    // The command fails because the document is damaged, but it must still print complete JSON,
    // which the next lines parse.
    EXPECT_EXIT_STATUS(run, 1);
    const auto json = minijson::Parse(run.out);
    ASSERT_TRUE(json) << run.out;
    EXPECT_FALSE((*json)["images"][0]["bands"][0]["crcOk"].boolean);
    // Where it is found, and at the top.
    EXPECT_FALSE((*json)["images"][0]["bands"][0]["problem"].IsNull());
    EXPECT_FALSE((*json)["images"][0]["problem"].IsNull());
    EXPECT_FALSE((*json)["damage"].IsNull());
    EXPECT_EQ((*json)["damageOffset"].Uint(), band);
    // Messages count bands from 1, while the JSON list is indexed from 0: bands[0] above is band 1
    // here.
    const std::string where = "band 1 (PixelRecord at offset " + std::to_string(band) + ")";
    EXPECT_NE(run.err.find(where), std::string::npos) << run.err;

#if TIFFIMPORT_TOOL_RENDERS
    // Damage in the only band stops the rendering, and no partial picture may be left behind.
    run = Tool({"render", "-o", "a.png", "a.vdoc"});
    EXPECT_EXIT_STATUS(run, 1);
    EXPECT_NE(run.err.find("a.vdoc: " + where + " is damaged"), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(dir_.File("a.png")));
#endif
}

// ---- render -----------------------------------------------------------

#if TIFFIMPORT_TOOL_RENDERS

struct Png {
    // Set only after libpng has read the whole picture, so zero means that reading failed. The
    // callers' checks on size or pixels then fail too.
    uint32_t width = 0, height = 0;
    // Taken from the file's own header bytes, because the pixels below are converted to 8-bit RGB
    // and no longer show how the file stores them.
    int bitDepth = 0, colorType = 0;
    std::vector<uint8_t> rgb;  // read back through libpng as 8-bit RGB
};

Png ReadPng(const std::string& path) {
    Png png;
    const auto bytes = ReadFile(path);
    // IHDR is the first chunk (PNG 11.2.2): width and height at 16, depth 24, colour type 25.
    if (bytes.size() < 33) return png;
    // The 33 bytes required above are the signature (8), the chunk's length and type (4 + 4), its
    // data (13) and its checksum (4), so these two reads stay in range.
    png.bitDepth = bytes[24];
    png.colorType = bytes[25];
    // The simplified libpng interface wants the structure zeroed and its version set before the
    // first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
    // Set between the two calls: libpng then converts palette and 1-bit pictures to RGB while
    // reading. PNG_IMAGE_SIZE depends on this format, so the buffer is sized after it.
    image.format = PNG_FORMAT_RGB;
    png.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows without padding, so pixel (x, y) starts at (y * width + x) * 3,
    // as the render test assumes.
    if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) return {};
    png.width = image.width;
    png.height = image.height;
    return png;
}

struct RenderCase {
    // Only a label for the test's name and output; the picture is chosen by the number below it.
    const char* source;
    // Counted from 1, as --image takes it, and tied to the order in which the test imports its
    // three sources.
    int image;
    int bitDepth, colorType;
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.source; }

class TiffimportRender : public TiffimportCli, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(TiffimportRender, PngEqualsTheDocumentsPixels) {
    const auto& c = GetParam();
    // This order has to agree with the image numbers in the cases: palette 1, rgb 2, bilevel 3.
    ASSERT_EQ(Tool({"import", "-o", "a.vdoc", "palette.tif", "rgb.tif", "bilevel.tif"}).status, 0);
    const ToolRun run = Tool({"render", "--image", std::to_string(c.image), "-o", "out.png", "a.vdoc"});
    EXPECT_EXIT_STATUS(run, 0);
    const Png png = ReadPng(dir_.File("out.png"));
    EXPECT_EQ(png.bitDepth, c.bitDepth);
    EXPECT_EQ(png.colorType, c.colorType);
    // The reader counts from 0, the command line from 1.
    const auto rebuilt = document::RebuildImage(Doc("a.vdoc"), static_cast<size_t>(c.image - 1));
    ASSERT_TRUE(rebuilt.raster) << rebuilt.problem->message;
    const auto& raster = *rebuilt.raster;
    // Width and height must match before the loops, which use the raster's size to index the PNG's
    // pixels.
    ASSERT_EQ(png.width, raster.width);
    ASSERT_EQ(png.height, raster.height);
    for (uint16_t y = 0; y < raster.height; ++y)
        for (uint16_t x = 0; x < raster.width; ++x) {
            const auto want = document::PixelRgb(raster, x, y);
            // In a picture 5 pixels wide, pixel (2, 1) starts at (1 * 5 + 2) * 3 = 21.
            const size_t at = (size_t{y} * raster.width + x) * 3;
            EXPECT_EQ((std::array<uint8_t, 3>{png.rgb[at], png.rgb[at + 1], png.rgb[at + 2]}), want)
                << "pixel " << x << "," << y;
        }
}

// The bilevel image is expected as a 1-bit palette picture, not as greyscale. The sources are
// named without .tif because they become part of the test names, where googletest allows no dot.
INSTANTIATE_TEST_SUITE_P(Cases, TiffimportRender,
                         ::testing::Values(RenderCase{"palette", 1, 8, PNG_COLOR_TYPE_PALETTE},
                                           RenderCase{"rgb", 2, 8, PNG_COLOR_TYPE_RGB},
                                           RenderCase{"bilevel", 3, 1, PNG_COLOR_TYPE_PALETTE}),
                         [](const auto& param) { return std::string(param.param.source); });

// The same PNGs checked against the TIFF sources directly, so that the
// reader's own view of the pixels is not the only judge.
TEST_F(TiffimportCli, RenderedPixelsMatchTheSources) {
    // The order differs from that of the test above, so the image numbers below belong to this
    // import only.
    ASSERT_EQ(Tool({"import", "-o", "a.vdoc", "rgb.tif", "bilevel.tif", "palette.tif"}).status, 0);
    ASSERT_EQ(Tool({"render", "--image", "1", "-o", "rgb.png", "a.vdoc"}).status, 0);
    ASSERT_EQ(Tool({"render", "--image", "2", "-o", "bilevel.png", "a.vdoc"}).status, 0);
    ASSERT_EQ(Tool({"render", "--image", "3", "-o", "palette.png", "a.vdoc"}).status, 0);

    // RGB keeps each channel's high 5 bits, widened by v << 3 | v >> 2.
    const auto samples = RgbSamples();
    // Sample 50, for example, keeps 50 >> 3 = 6 and comes back as 48 | 1 = 49, so the picture is
    // close to the source but not equal to it.
    std::vector<uint8_t> widened;
    for (uint8_t s : samples) widened.push_back(document::Widen5(s >> 3));
    // Whole vectors are compared, so a picture that could not be read, and is therefore empty,
    // fails as well.
    EXPECT_EQ(ReadPng(dir_.File("rgb.png")).rgb, widened);

    // Photometric 0: a 0 bit is white.
    std::vector<uint8_t> bilevel;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) {
            // The leftmost pixel is the highest bit of its byte. In row 1 the second byte is 0x80:
            // x = 8 shifts by 7 and gives 1, black, while x = 9 shifts by 6 and gives 0, white.
            const bool one = (BilevelRows[y * 2 + x / 8] >> (7 - x % 8)) & 1;
            for (int c = 0; c < 3; ++c) bilevel.push_back(one ? 0 : 255);
        }
    EXPECT_EQ(ReadPng(dir_.File("bilevel.png")).rgb, bilevel);

    // Worked out from the rule for the colour map and not read from it: index 128 has to give 128,
    // 127, 0.
    std::vector<uint8_t> palette;
    for (uint8_t k : PaletteIndices)
        for (int v : {int{k}, 255 - k, (2 * k) & 255}) palette.push_back(static_cast<uint8_t>(v));
    EXPECT_EQ(ReadPng(dir_.File("palette.png")).rgb, palette);
}

// Status 1 and not 2: image 0 is wrong in any document, but whether there is an image 2 is known
// only once the document has been read.
TEST_F(TiffimportCli, RenderNamesAMissingImage) {
    ASSERT_EQ(Tool({"import", "-o", "a.vdoc", "rgb.tif"}).status, 0);
    const ToolRun run = Tool({"render", "--image", "2", "-o", "a.png", "a.vdoc"});
    EXPECT_EXIT_STATUS(run, 1);
    EXPECT_NE(run.err.find("a.vdoc: the document holds 1 image; there is no image 2"), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(dir_.File("a.png")));
}

#else

// The arguments are valid and the document is good, so the absence of libpng is the one reason
// left for the failure. It is reported with status 1, not as a usage error.
TEST_F(TiffimportCli, RenderSaysThatThisBuildHasNone) {
    ASSERT_EQ(Tool({"import", "-o", "a.vdoc", "rgb.tif"}).status, 0);
    const ToolRun run = Tool({"render", "-o", "a.png", "a.vdoc"});
    EXPECT_EXIT_STATUS(run, 1);
    EXPECT_NE(run.err.find("render is not available: this tiffimport was built without libpng"), std::string::npos)
        << run.err;
    EXPECT_FALSE(FileExists(dir_.File("a.png")));
}

#endif

}  // namespace
