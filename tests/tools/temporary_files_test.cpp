// The temporary and private files of every command, tried on the built
// program: SIGINT, SIGTERM and SIGHUP stop any command with one line, exit
// 128 + signal and leave nothing behind; after SIGKILL the next command
// leaves the temporary folder and the output folder as they were before the
// killed one; what the next command removes is only what a killed process
// left, never a live process's file, a link, a FIFO or another user's file;
// and a temporary folder that fails is named as such.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "tests/tools/run_program.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// A real scanned A4 page, compression 2: importing, judging or rendering it
// takes some milliseconds.
const std::string FaxPage = std::string(TIFFIMPORT_SHARED_DIR) + "/bench/form-a4-mh.tif";

// A grey page the filter refuses for its orientation (bottom-right) and the
// converter turns: --convert writes a tiffconvert-* file for it.
std::vector<uint8_t> UpsideDownTiff() {
    constexpr uint16_t Side = 1200;
    std::vector<uint8_t> pixels(size_t{Side} * Side);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    return TiffBuilder()
        .Short(TagImageWidth, {Side})
        .Short(TagImageLength, {Side})
        .Short(TagBitsPerSample, {8})
        .Short(TagCompression, {1})
        .Short(TagPhotometric, {1})
        .StripOffsetsToData()
        .Short(TagOrientation, {3})
        .Short(TagSamplesPerPixel, {1})
        .Short(TagRowsPerStrip, {Side})
        .Long(TagStripByteCounts, {static_cast<uint32_t>(pixels.size())})
        .Data(pixels)
        .Build();
}

// A white fax page of 1728 x 8000, compression 2, whose expanded rows
// (1.7 MB) pass what velmora keeps of a temporary file in memory: the
// filter's temporary file for them is written to TMPDIR.
std::vector<uint8_t> LongFaxTiff() {
    constexpr uint16_t Width = 1728, Height = 8000;
    // Each row one white run, as T.4 codes it: the make-up code of 1728
    // (010011011) and the terminating code of 0 (00110101), padded to a byte.
    const uint8_t whiteRow[] = {0x4D, 0x9A, 0x80};
    std::vector<uint8_t> strip;
    for (int row = 0; row < Height; ++row) strip.insert(strip.end(), std::begin(whiteRow), std::end(whiteRow));
    return TiffBuilder()
        .Short(TagImageWidth, {Width})
        .Short(TagImageLength, {Height})
        .Short(TagBitsPerSample, {1})
        .Short(TagCompression, {2})
        .Short(TagPhotometric, {0})
        .StripOffsetsToData()
        .Short(TagSamplesPerPixel, {1})
        .Short(TagRowsPerStrip, {Height})
        .Long(TagStripByteCounts, {static_cast<uint32_t>(strip.size())})
        .Data(strip)
        .Build();
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

bool AnyStartsWith(const std::string& folder, const std::string& prefix) {
    for (const std::string& name : Names(folder))
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

std::string Text(const std::set<std::string>& names) {
    std::string text;
    for (const auto& n : names) text += (text.empty() ? "" : ", ") + n;
    return "{" + text + "}";
}

// Sets a file's times back, as if it had been left for two minutes.
void Age(const std::string& path) {
    const timespec past{::time(nullptr) - 120, 0};
    const timespec times[2] = {past, past};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The test's folder is TMPDIR; commands run in docs/ below it, where their
// outputs and the private files beside them land.
class TemporaryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        tool_ = fs::absolute(TIFFIMPORT_BUILT_TOOL).string();
        UseFilterModule(TIFFIMPORT_BUILT_MODULE);
        fs::create_directory(Docs());
        fs::create_directory(dir_.File("runs"));
        fs::create_symlink(FaxPage, Doc("fax.tif"));
        WriteFile(Doc("turned.tif"), UpsideDownTiff());
        WriteFile(Doc("long-fax.tif"), LongFaxTiff());
        ASSERT_EQ(Tool({"import", "-o", "doc.vdoc", "fax.tif", "fax.tif"}).status, 0);
    }

    std::string Docs() const { return dir_.File("docs"); }
    std::string Doc(const std::string& name) const { return Docs() + "/" + name; }
    std::string Temp(const std::string& name) const { return dir_.File(name); }

    ProgramRun Tool(const std::vector<std::string>& args, const std::string& input = {}) {
        return RunProgram(tool_, args, Docs(), input.empty() ? input : Doc(input));
    }
    // Under a file size limit (ulimit -f, inherited by the program) of
    // 16 KiB, smaller than any document or temporary file the commands make.
    ProgramRun ToolUnderSizeLimit(const std::vector<std::string>& args, const std::string& input = {}) {
        rlimit saved{};
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 16 * 1024;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        ProgramRun run = Tool(args, input);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        return run;
    }
    StartedProgram Start(const std::vector<std::string>& args, const std::string& input = {}) {
        return StartProgram(tool_, args, Docs(), dir_.File("runs/" + std::to_string(runs_++)), input);
    }
    // What is in the temporary folder besides the test's own folders.
    std::set<std::string> TempNames() const {
        std::set<std::string> names = Names(dir_.Path());
        names.erase("docs");
        names.erase("runs");
        return names;
    }
    // What is in docs/ besides RunProgram's captures.
    std::set<std::string> DocNames() const {
        std::set<std::string> names = Names(Docs());
        names.erase(".stdout");
        names.erase(".stderr");
        return names;
    }
    // Waits (up to two seconds) until a name beginning with prefix is in
    // the folder; whether one came.
    bool Await(const std::string& folder, const std::string& prefix) const {
        for (int i = 0; i < 4000; ++i) {
            if (AnyStartsWith(folder, prefix)) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }

    TempDir dir_;
    std::string tool_;
    int runs_ = 0;
    std::mt19937 random_{20261225};
};

// ---- Interrupted ------------------------------------------------------------

struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    const char* input;    // standard input from this file in docs/; null: none
    bool inTemp;          // the private file awaited is in TMPDIR (else in docs/)
    const char* awaited;  // its name begins so
    const char* output;   // what the command makes in docs/ when it completes; null: nothing
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> InfoOfManyPages() {
    std::vector<std::string> args = {"info"};
    for (int i = 0; i < 6; ++i) args.push_back("fax.tif");
    return args;
}

const std::vector<CommandCase> Commands = {
    {"info", InfoOfManyPages(), nullptr, true, "tiffimport-scratch-", nullptr},
    {"render", {"render", "-o", "out.png", "doc.vdoc"}, nullptr, false, ".out.png.tiffimport-", "out.png"},
    {"render_to_stdout", {"render", "-o", "-", "doc.vdoc"}, nullptr, true, "tiffimport-spool-", nullptr},
    {"render_stdin", {"render", "-o", "out.png", "-"}, "doc.vdoc", true, "tiffimport-spool-", "out.png"},
    {"repair", {"repair", "-o", "fixed.vdoc", "doc.vdoc"}, nullptr, false, ".fixed.vdoc.tiffimport-", "fixed.vdoc"},
    {"repair_to_stdout", {"repair", "-o", "-", "doc.vdoc"}, nullptr, true, "tiffimport-spool-", nullptr},
    {"list_stdin", {"list", "-"}, "doc.vdoc", true, "tiffimport-spool-", nullptr},
    {"import", {"import", "-o", "new.vdoc", "fax.tif", "fax.tif"}, nullptr, false, ".new.vdoc.tiffimport-", "new.vdoc"},
    {"import_stdin", {"import", "-o", "new.vdoc", "-"}, "fax.tif", true, "tiffimport-spool-", "new.vdoc"},
#if TIFFIMPORT_TOOL_CONVERTS
    {"import_convert",
     {"import", "--convert", "-o", "new.vdoc", "turned.tif"},
     nullptr,
     false,
     ".new.vdoc.tiffimport-",
     "new.vdoc"},
#endif
};

struct Interruption {
    const CommandCase* command;
    int signal;
};

void PrintTo(const Interruption& c, std::ostream* os) { *os << c.command->name << "/" << c.signal; }

class Interrupted : public TemporaryFiles, public ::testing::WithParamInterface<Interruption> {};

// Signalled while its private file exists (standard input a pipe that
// stays open, so that those commands cannot finish): either it finished
// first, or it stopped with one line, 128 + signal and nothing left.
TEST_P(Interrupted, StopsWithOneLineAndLeavesNothing) {
    const CommandCase& c = *GetParam().command;
    const int signal = GetParam().signal;
    const std::set<std::string> temp = TempNames(), docs = DocNames();
    for (int round = 0; round < 3; ++round) {
        const std::string fifo = Temp("runs/fifo-" + std::to_string(round));
        std::optional<StartedProgram> run;
        int writer = -1;
        if (c.input != nullptr) {
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            run = StartProgram(tool_, c.args, Docs(), Temp("runs/" + std::to_string(runs_++)), fifo);
            writer = ::open(fifo.c_str(), O_WRONLY);
            ASSERT_GE(writer, 0);
            const std::vector<uint8_t> part = ReadFile(Doc(c.input));
            ASSERT_GT(::write(writer, part.data(), part.size() / 2), 0);
        } else {
            run = Start(c.args);
        }
        // A command without input to wait for may be done before its file
        // is seen; then it is signalled as it ends.
        const bool seen = Await(c.inTemp ? dir_.Path() : Docs(), c.awaited);
        if (c.input != nullptr) { ASSERT_TRUE(seen) << c.awaited << " never appeared"; }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random_)));
        SignalProgram(*run, signal);
        const ProgramRun done = FinishProgram(*run);
        if (writer >= 0) ::close(writer);
        fs::remove(fifo);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + done.err);
        std::set<std::string> expectedDocs = docs;
        if (done.status == 0) {
            ASSERT_EQ(c.input, nullptr) << "finished without all of its input";
            if (c.output != nullptr) expectedDocs.insert(c.output);
        } else {
            EXPECT_EQ(done.status, 128 + signal);
            EXPECT_NE(done.err.find("interrupted"), std::string::npos);
            EXPECT_EQ(done.err.find('\n'), done.err.size() - 1) << "one line";
            // An import keeps the images it completed, as a document of its own.
            if (c.args[0] == "import" && fs::exists(Doc(c.output))) expectedDocs.insert(c.output);
        }
        EXPECT_EQ(TempNames(), temp) << Text(TempNames());
        EXPECT_EQ(DocNames(), expectedDocs) << Text(DocNames());
        if (c.output != nullptr) fs::remove(Doc(c.output));
    }
}

std::vector<Interruption> EveryCommandAndSignal() {
    std::vector<Interruption> cases;
    for (const CommandCase& c : Commands)
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) cases.push_back({&c, signal});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Commands, Interrupted, ::testing::ValuesIn(EveryCommandAndSignal()), [](const auto& param) {
    const int s = param.param.signal;
    return std::string(param.param.command->name) + (s == SIGINT ? "_SIGINT" : s == SIGTERM ? "_SIGTERM" : "_SIGHUP");
});

// ---- Killed -----------------------------------------------------------------

class Killed : public TemporaryFiles, public ::testing::WithParamInterface<CommandCase> {};

// Killed at a random moment, then the same command run again to its end:
// the temporary folder is as it was before the killed run, and the output
// folder holds only what the finished run made.  The files velmora and the
// converter make are taken for abandoned only once a minute old, so the
// leftovers are aged first.
TEST_P(Killed, TheNextCommandRemovesWhatTheKilledOneLeft) {
    const CommandCase& c = GetParam();
    const std::set<std::string> temp = TempNames(), docs = DocNames();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(Tool(c.args, c.input != nullptr ? c.input : "").status, 0) << c.name;
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
    if (c.output != nullptr) fs::remove(Doc(c.output));
    for (int round = 0; round < 3; ++round) {
        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(0, took.count())(random_));
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us of " + std::to_string(took.count()));
        const StartedProgram run = Start(c.args, c.input != nullptr ? Doc(c.input) : "");
        std::this_thread::sleep_for(delay);
        SignalProgram(run, SIGKILL);
        (void)FinishProgram(run);
        for (const std::string& name : TempNames()) Age(Temp(name));
        if (c.output != nullptr) fs::remove(Doc(c.output));
        (void)Tool(c.args, c.input != nullptr ? c.input : "");
        if (c.output != nullptr) fs::remove(Doc(c.output));
        EXPECT_EQ(TempNames(), temp) << Text(TempNames());
        EXPECT_EQ(DocNames(), docs) << Text(DocNames());
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, Killed, ::testing::ValuesIn(Commands),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- What the next command removes ------------------------------------------

struct LeftoverCase {
    const char* name;
    bool inTemp;  // planted in TMPDIR (the next command is info), else beside out.png (render)
    const char* entry;
    std::function<void(const std::string& path)> plant;
    bool removed;
};

void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }

void PlainFile(const std::string& path) { WriteFile(path, {1, 2, 3}); }
void OldFile(const std::string& path) {
    PlainFile(path);
    Age(path);
}
void FolderWithAFile(const std::string& path) {
    fs::create_directory(path);
    PlainFile(path + "/page.vdoc");
}

// Held open with a shared lock by this (live) process until the test ends.
std::vector<int> heldFiles;
void HeldFile(const std::string& path) {
    OldFile(path);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    heldFiles.push_back(fd);
}

const std::string Elsewhere = "/elsewhere";  // below the test's folder, see Plant

const LeftoverCase Leftovers[] = {
    {"spool_abandoned", true, "tiffimport-spool-AbCdEfGhIjKl", PlainFile, true},
    {"spool_held", true, "tiffimport-spool-AbCdEfGhIjKl", HeldFile, false},
    {"spool_short_name", true, "tiffimport-spool-AbCdEfGhIjK", PlainFile, false},
    {"spool_long_name", true, "tiffimport-spool-AbCdEfGhIjKlM", PlainFile, false},
    {"spool_link", true, "tiffimport-spool-AbCdEfGhIjKl",
     [](const std::string& path) { fs::create_symlink(fs::path(path).parent_path().string() + Elsewhere, path); },
     false},
    {"spool_fifo", true, "tiffimport-spool-AbCdEfGhIjKl",
     [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false},
    {"spool_folder", true, "tiffimport-spool-AbCdEfGhIjKl", [](const std::string& path) { fs::create_directory(path); },
     false},
    {"spool_hard_link", true, "tiffimport-spool-AbCdEfGhIjKl",
     [](const std::string& path) { fs::create_hard_link(fs::path(path).parent_path().string() + Elsewhere, path); },
     false},
    {"scratch_abandoned", true, "tiffimport-scratch-AbCdEfGhIjKl", FolderWithAFile, true},
    {"scratch_holding_a_link", true, "tiffimport-scratch-AbCdEfGhIjKl",
     [](const std::string& path) {
         fs::create_directory(path);
         fs::create_symlink(fs::path(path).parent_path().string() + Elsewhere, path + "/page.vdoc");
     },
     false},
    {"filter_temp_old", true, "~tiffAbCd-fGh_jKl", OldFile, true},
    {"filter_temp_recent", true, "~tiffAbCd-fGh_jKl", PlainFile, false},
    {"filter_temp_old_but_held", true, "~tiffAbCd-fGh_jKl", HeldFile, false},
    {"converted_page_old", true, "tiffconvert-AbCdEf.tif", OldFile, true},
    {"converted_page_recent", true, "tiffconvert-AbCdEf.tif", PlainFile, false},
    {"converted_page_foreign_name", true, "tiffconvert-mine.tif", OldFile, false},
    {"turned_rows_old", true, "tiffconvert-rows-AbCdEf", OldFile, true},
    {"turned_rows_recent", true, "tiffconvert-rows-AbCdEf", PlainFile, false},
    {"beside_output_abandoned", false, ".out.png.tiffimport-AbCdEf", PlainFile, true},
    {"beside_output_held", false, ".out.png.tiffimport-AbCdEf", HeldFile, false},
    {"beside_output_long_name", false, ".out.png.tiffimport-AbCdEfG", PlainFile, false},
    {"beside_another_output", false, ".other.png.tiffimport-AbCdEf", PlainFile, false},
};

class Leftover : public TemporaryFiles, public ::testing::WithParamInterface<LeftoverCase> {
protected:
    void TearDown() override {
        for (int fd : heldFiles) ::close(fd);
        heldFiles.clear();
    }
};

TEST_P(Leftover, IsRemovedOnlyWhenProvablyAbandoned) {
    const LeftoverCase& c = GetParam();
    const std::string folder = c.inTemp ? dir_.Path() : Docs();
    WriteFile(folder + Elsewhere, {'k', 'e', 'e', 'p'});
    const std::string path = folder + "/" + c.entry;
    c.plant(path);
    // Whatever it is, the command neither hangs nor fails on it.
    const ProgramRun run = c.inTemp ? Tool({"info", "fax.tif"}) : Tool({"render", "-o", "out.png", "doc.vdoc"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), !c.removed);
    EXPECT_EQ(ReadFile(folder + Elsewhere), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

INSTANTIATE_TEST_SUITE_P(Entries, Leftover, ::testing::ValuesIn(Leftovers),
                         [](const auto& param) { return std::string(param.param.name); });

// Another user's file of our name is never removed, abandoned or not
// (as root the test can make one).
TEST_F(TemporaryFiles, AnotherUsersLeftoverStays) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    const std::string path = Temp("tiffimport-spool-AbCdEfGhIjKl");
    PlainFile(path);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    EXPECT_EQ(Tool({"info", "fax.tif"}).status, 0);
    EXPECT_TRUE(fs::exists(path));
}

// ---- Messages that name what failed -------------------------------------------

struct MessageCase {
    const char* name;
    std::vector<std::string> args;
    const char* input;
    std::vector<std::string> says;     // each part of stderr
    std::vector<std::string> saysNot;  // none of these
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

// Under a file size limit (ulimit -f) of 16 KiB, smaller than any of the
// temporary files these make.
const MessageCase FullTempFolder[] = {
    {"list_stdin", {"list", "-"}, "doc.vdoc", {"TMPDIR", "copy of standard input", "ulimit -f"}, {"Write Error"}},
    {"render_to_stdout",
     {"render", "-o", "-", "doc.vdoc"},
     nullptr,
     {"TMPDIR", "the PNG", "ulimit -f"},
     {"Write Error"}},
    {"render",
     {"render", "-o", "out.png", "doc.vdoc"},
     nullptr,
     {"cannot write out.png", "ulimit -f"},
     {"Write Error"}},
    {"repair_to_stdout", {"repair", "-o", "-", "doc.vdoc"}, nullptr, {"TMPDIR", "ulimit -f"}, {"standard output"}},
    {"info",
     {"info", "long-fax.tif"},
     nullptr,
     {"TMPDIR", "cannot judge the pages of long-fax.tif", "ulimit -f"},
     {"refused", "write error"}},
    {"import", {"import", "-o", "new.vdoc", "fax.tif"}, nullptr, {"cannot write new.vdoc", "ulimit -f"}, {"4 GiB"}},
    {"import_stdin",
     {"import", "-o", "new.vdoc", "-"},
     "fax.tif",
     {"TMPDIR", "copy of standard input", "ulimit -f"},
     {"Write Error"}},
};

class FullTemp : public TemporaryFiles, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(FullTemp, SaysWhatFailedAndExitsOne) {
    const MessageCase& c = GetParam();
    const ProgramRun run = ToolUnderSizeLimit(c.args, c.input != nullptr ? c.input : "");
    EXPECT_EQ(run.status, 1) << run.err;
    for (const auto& part : c.says) EXPECT_NE(run.err.find(part), std::string::npos) << part << " in " << run.err;
    for (const auto& part : c.saysNot) EXPECT_EQ(run.err.find(part), std::string::npos) << part << " in " << run.err;
    EXPECT_TRUE(TempNames().empty()) << Text(TempNames());
}

INSTANTIATE_TEST_SUITE_P(Commands, FullTemp, ::testing::ValuesIn(FullTempFolder),
                         [](const auto& param) { return std::string(param.param.name); });

// info's scratch document keeps no bytes, so a page whose filter needs no
// temporary file on disk is judged under a file size limit that no
// document of it would fit: as importing it into a document with room.
TEST_F(TemporaryFiles, InfoJudgesAPageWithoutRoomForItsDocument) {
    const ProgramRun run = ToolUnderSizeLimit({"info", "fax.tif"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("page 1: 2453 x 3369"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(": imports\n"), std::string::npos) << run.out;
    EXPECT_TRUE(TempNames().empty()) << Text(TempNames());
}

// A grey page of 65535 x 65535 fits a file (4,294,836,225 bytes of pixels,
// sparse here) and no document: its records would pass 4 GiB.  info's
// scratch document keeps no bytes and still has the limit of a file, so
// info says what the import says.
TEST_F(TemporaryFiles, InfoOfAPageTooLargeForAnyDocumentSaysWhatTheImportSays) {
    constexpr uint16_t Side = 65535;
    TiffBuilder page;
    page.Short(TagImageWidth, {Side})
        .Short(TagImageLength, {Side})
        .Short(TagBitsPerSample, {8})
        .Short(TagCompression, {1})
        .Short(TagPhotometric, {1})
        .StripOffsetsToData()
        .Short(TagSamplesPerPixel, {1})
        .Short(TagRowsPerStrip, {Side})
        .Long(TagStripByteCounts, {uint32_t{Side} * Side});
    WriteFile(Doc("huge.tif"), page.Build());
    fs::resize_file(Doc("huge.tif"), page.DataOffset() + uint64_t{Side} * Side);
    const std::string limit = "the document would pass 4 GiB (status 0x0403)";
    // The page's verdict, and the pages after it still judged: no folder
    // with room would change it.
    const ProgramRun info = Tool({"info", "huge.tif", "fax.tif"});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("refused: " + limit), std::string::npos) << info.out << info.err;
    EXPECT_EQ(info.err.find("TMPDIR"), std::string::npos) << info.err;
    EXPECT_NE(info.out.find("fax.tif"), std::string::npos) << info.out;
    const ProgramRun import = Tool({"import", "-o", "huge.vdoc", "huge.tif"});
    EXPECT_EQ(import.status, 1);
    EXPECT_NE(import.err.find(limit), std::string::npos) << import.err;
    EXPECT_TRUE(TempNames().empty()) << Text(TempNames());
}

TEST_F(TemporaryFiles, KeepFoldersSaysWhyTheRootHasNoDocumentName) {
    const ProgramRun run = Tool({"import", "--keep-folders", "--out-dir", "out", "/"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("/ names no file below a folder"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(".."), std::string::npos) << run.err;
}

TEST_F(TemporaryFiles, AnAppendInAReadOnlyFolderNamesTheLockFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write a read-only folder";
    fs::permissions(Docs(), fs::perms::owner_read | fs::perms::owner_exec);
    const ProgramRun run = Tool({"import", "--append", "-o", "doc.vdoc", "fax.tif"});
    fs::permissions(Docs(), fs::perms::owner_all);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot create the lock file doc.vdoc.lock"), std::string::npos) << run.err;
}

}  // namespace
