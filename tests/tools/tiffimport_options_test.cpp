// The built tiffimport's command line as shell users and scripts meet it:
// option spellings, per-command help, how much it says, "-" for standard
// input and output, file lists, --create, and the batch report that lets a
// batch be split and resumed.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "tests/tools/mini_json.h"
#include "tests/tools/run_program.h"
#include "tools/document/document_reader.h"

namespace {

using namespace testsupport;

// What a refusal that --convert would cure ends with, in this build.
std::string ConvertHint() { return TIFFIMPORT_TOOL_CONVERTS ? "; --convert imports it through libtiff" : ""; }

// A 3 x 2 greyscale image, 8 bits, uncompressed; with compression 5 (LZW)
// the filter refuses it.
std::vector<uint8_t> GreyTiff(uint16_t compression = 1) {
    // The pixel data is 3 x 2 x 1 byte = 6 bytes, so the strip byte count is 6, and 2 rows per
    // strip put the whole image in one strip. Changing the size means changing all of these
    // together. The compression tag does not change the data: with 5 the six raw bytes stay as
    // they are.
    return TiffBuilder()
        .Short(TagImageWidth, {3})
        .Short(TagImageLength, {2})
        .Short(TagBitsPerSample, {8})
        .Short(TagCompression, {compression})
        .Short(TagPhotometric, {1})
        .StripOffsetsToData()
        .Short(TagSamplesPerPixel, {1})
        .Short(TagRowsPerStrip, {2})
        .Long(TagStripByteCounts, {6})
        .Data({0, 40, 80, 120, 160, 200})
        .Build();
}

// Googletest builds a new fixture for each test, so the tests share no files. The program runs
// with dir_ as its working folder, which is why a bare "a.tif" in an argument list and
// dir_.File("a.tif") in a check are the same file.
class TiffimportOptions : public ::testing::Test {
protected:
    void SetUp() override {
        // Made absolute because the program is started from the test's folder, where a relative
        // path to it would no longer lead anywhere.
        tool_ = std::filesystem::absolute(TIFFIMPORT_BUILT_TOOL).string();
        UseFilterModule(TIFFIMPORT_BUILT_MODULE);
        // "-dash.tif" reads as an option unless "--" comes before it, and "with space.tif" shows
        // whether file lists split at spaces. All five hold the same image, so documents made from
        // them differ by the number of images and not by content.
        for (const char* name : {"a.tif", "b.tif", "c.tif", "-dash.tif", "with space.tif"})
            WriteFile(dir_.File(name), GreyTiff());
        WriteFile(dir_.File("lzw.tif"), GreyTiff(5));
    }

    // The input is the name of a file in the test's folder that becomes standard input. An empty
    // name is handed on unchanged, since dir_.File would turn it into the path of something.
    ProgramRun Tool(const std::vector<std::string>& args, const std::string& input = {}) {
        return RunProgram(tool_, args, dir_.Path(), input.empty() ? input : dir_.File(input));
    }
    std::vector<uint8_t> Bytes(const std::string& name) { return ReadFile(dir_.File(name)); }
    // Parsing the document instead of checking that it exists also shows that what was written can
    // be read back.
    size_t Images(const std::string& name) { return document::ParseDocument(Bytes(name)).images.size(); }
    // Copies by the string's length and not up to a terminator, so lists with NUL bytes in them
    // arrive whole.
    void WriteText(const std::string& name, const std::string& text) {
        WriteFile(dir_.File(name), std::vector<uint8_t>(text.begin(), text.end()));
    }
    // The spool files of standard input land in the test's TMPDIR.
    size_t SpoolFilesLeft() { return dir_.Entries("tiffimport-spool-").size(); }

    TempDir dir_;
    std::string tool_;
};

// A macro, so that a failure is reported at the line of the test that used it. The run argument is
// evaluated again for the message when the check fails: pass a variable and not a call to Tool,
// which would start the program a second time.
#define EXPECT_EXIT_STATUS(run, expected) \
    EXPECT_EQ((run).status, expected) << "stdout:\n" << (run).out << "stderr:\n" << (run).err

// An empty part is found in every text, so a case that expects "" places no condition on the
// message.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- Option spellings ----------------------------------------------------

TEST_F(TiffimportOptions, ShortLongAndAttachedSpellingsMeanTheSame) {
    struct Case {
        std::vector<std::string> args;
        std::string document;
    };
    // Short options may be run together, and the one that takes a value ends the cluster:
    // "-qfox.vdoc" is -q, -f and -o with the value "x.vdoc". The value may also be the next
    // argument, as in "-fo x.vdoc". One case puts -q before the command's name.
    const std::vector<Case> cases = {
        {{"import", "-o", "x.vdoc", "a.tif"}, "x.vdoc"},
        {{"import", "-ox.vdoc", "a.tif"}, "x.vdoc"},
        {{"import", "--output=x.vdoc", "a.tif"}, "x.vdoc"},
        {{"import", "-fo", "x.vdoc", "a.tif"}, "x.vdoc"},
        {{"import", "-qfox.vdoc", "a.tif"}, "x.vdoc"},
        {{"-q", "import", "-o", "x.vdoc", "a.tif"}, "x.vdoc"},
        {{"import", "-o", "x.vdoc", "--", "-dash.tif"}, "x.vdoc"},
        {{"import", "-j2", "--out-dir=out", "a.tif"}, "out/a.vdoc"},
        {{"import", "--jobs=2", "--out-dir", "out", "a.tif"}, "out/a.vdoc"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        // Without this a document left by the case before would satisfy the Images check even if
        // this spelling had written nothing.
        std::filesystem::remove(dir_.File("x.vdoc"));
        std::filesystem::remove_all(dir_.File("out"));
        const ProgramRun run = Tool(c.args);
        EXPECT_EXIT_STATUS(run, 0);
        EXPECT_EQ(Images(c.document), 1u);
    }
}

// Each error points to the help of the command it is about.
TEST_F(TiffimportOptions, UsageErrorsPointToTheRightHelp) {
    struct Case {
        std::vector<std::string> args;
        // The command whose help the message must name, or nullptr where the program's general
        // help is the right one.
        const char* help;
    };
    // The command lines fall into a few kinds: standard input or output claimed twice, options
    // that need another option or exclude one another, an unknown option, a value out of range,
    // missing arguments, and unknown commands. Even "frobnicate --help" is an error, although it
    // asks for help.
    const std::vector<Case> cases = {
        {{"import", "-o", "x.vdoc", "-", "-"}, "import"},
        {{"import", "-T", "-", "-o", "x.vdoc", "-"}, "import"},
        {{"import", "-0", "-o", "x.vdoc", "a.tif"}, "import"},
        {{"import", "--create", "-o", "x.vdoc", "a.tif"}, "import"},
        {{"import", "--append", "-o", "-", "a.tif"}, "import"},
        {{"import", "--skip-existing", "-o", "x.vdoc", "a.tif"}, "import"},
        {{"import", "--keep-folders", "-o", "x.vdoc", "a.tif"}, "import"},
        {{"import", "--skip-existing", "--force", "--out-dir", "out", "a.tif"}, "import"},
        {{"import", "-o", "-", "--report", "-", "a.tif"}, "import"},
        {{"import", "-x", "-o", "x.vdoc", "a.tif"}, "import"},
        {{"import", "-j0", "--out-dir", "out", "a.tif"}, "import"},
        {{"render", "x.vdoc"}, "render"},
        {{"list"}, "list"},
        {{"-q", "-v", "list", "x.vdoc"}, nullptr},
        {{"help", "frobnicate"}, nullptr},
        {{"frobnicate", "--help"}, nullptr},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const ProgramRun run = Tool(c.args);
        // Status 2 is kept for wrong command lines; work that was begun and failed gives 1, as the
        // later tests expect. Scripts can tell the two apart.
        EXPECT_EXIT_STATUS(run, 2);
        const std::string hint =
            c.help != nullptr ? std::string("tiffimport ") + c.help + " --help" : "tiffimport --help";
        // Two wordings are accepted because the errors come in both forms; what matters here is
        // the command named in the hint.
        EXPECT_TRUE(Contains(run.err, "Try '" + hint + "' for more information.") ||
                    Contains(run.err, "(see " + hint + ")"))
            << run.err;
        EXPECT_EQ(run.out, "");
        // A wrong command line must be refused before anything is created. The folder is not
        // cleaned between the cases, so a document left by one of them would make the cases after
        // it fail as well.
        EXPECT_FALSE(FileExists(dir_.File("x.vdoc")));
        EXPECT_FALSE(FileExists(dir_.File("out")));
    }
}

// A wrong command line said in the program's words, blamed on the command
// that was given it (or on the program, before any command's name).
TEST_F(TiffimportOptions, UsageErrorsAreTheProgramsOwnWords) {
    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    // "abc" and "0" for --jobs are refused for different reasons: the first is no number, the
    // second is one outside 1 to 256. "--output=x" before the command is blamed on the program,
    // although import has an option of that name, because no command has been named at that point.
    const std::vector<Case> cases = {
        {{"import", "-j", "abc", "--out-dir", "out", "a.tif"}, "tiffimport: import: --jobs: 'abc' is not a number\n"},
        {{"import", "-j0", "--out-dir", "out", "a.tif"}, "import: --jobs: '0' is not between 1 and 256\n"},
        {{"render", "-i", "x", "-o", "x.png", "x.vdoc"}, "render: --image: 'x' is not a number\n"},
        {{"list", "--wait", "soon", "x.vdoc"}, "list: --wait: 'soon' is not a number\n"},
        {{"watch", "--settle", "abc", "--once", "-o", "x.vdoc", "in"}, "watch: --settle: 'abc' is not a number\n"},
        {{"watch", "-j", "2", "--once", "-o", "x.vdoc", "in"}, "watch: --jobs goes with --out-dir DIR\n"},
        {{"import", "--bogus", "-o", "x.vdoc", "a.tif"},
         "tiffimport: import: unknown option --bogus (see tiffimport import --help)\n"},
        {{"import", "-o", "x.vdoc", "a.tif", "--bogus=1"}, "import: unknown option --bogus (see"},
        {{"--output=x", "import", "a.tif"}, "tiffimport: unknown option --output (see tiffimport --help)\n"},
        {{"--bogus"}, "tiffimport: unknown option --bogus (see tiffimport --help)\n"},
        {{"list", "x.vdoc", "y.vdoc"}, "tiffimport: list: unexpected argument 'y.vdoc'\n"},
        {{"import", "--pages", "3-2", "-o", "x.vdoc", "a.tif"}, "not '3-2'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const ProgramRun run = Tool(c.args);
        EXPECT_EXIT_STATUS(run, 2);
        EXPECT_TRUE(Contains(run.err, c.said)) << run.err;
        // Neither phrase is part of the program's own wording, so finding one means that some
        // other text reached the user.
        EXPECT_FALSE(Contains(run.err, "Value ") || Contains(run.err, "was not expected")) << run.err;
        EXPECT_FALSE(FileExists(dir_.File("x.vdoc")));
    }
}

// Long options shortened as getopt_long takes them, where one option alone
// begins so; "--" still ends the options.
TEST_F(TiffimportOptions, UnambiguousLongOptionsMayBeShortened) {
    // The first case appends to this document and the third lists it, so the cases depend on this
    // step and on their order. Nothing is removed between them.
    ASSERT_EQ(Tool({"import", "-o", "x.vdoc", "a.tif"}).status, 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* said;  // on stderr
    };
    // "--outp" fits --output alone, while "--out" also begins --out-dir and is refused with both
    // names. After "--" the text "--app" is a source; there is no such file, so the status is 1
    // for a failed import and not 2 for a wrong command line.
    const std::vector<Case> cases = {
        {{"import", "--app", "-o", "x.vdoc", "b.tif"}, 0, ""},
        {{"import", "--outp=y.vdoc", "a.tif"}, 0, ""},
        {{"--qui", "list", "x.vdoc"}, 0, ""},
        {{"import", "--out=z.vdoc", "a.tif"}, 2, "import: --out is ambiguous: --output, --out-dir\n"},
        {{"--ver"}, 2, "tiffimport: --ver is ambiguous: --version, --verbose\n"},
        {{"import", "-o", "z.vdoc", "--", "--app"}, 1, "--app"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const ProgramRun run = Tool(c.args);
        EXPECT_EXIT_STATUS(run, c.status);
        EXPECT_TRUE(Contains(run.err, c.said)) << run.err;
    }
    // One image from the import at the top and one from the "--app" case make 2, which proves that
    // the short form really acted as --append. Had it replaced the document, the count would be 1.
    EXPECT_EQ(Images("x.vdoc"), 2u);
    EXPECT_EQ(Images("y.vdoc"), 1u);
    EXPECT_FALSE(FileExists(dir_.File("z.vdoc")));
}

#if !defined(_WIN32)
// Output that cannot be written fails the command, whatever it writes:
// a listing, the version, a report.
TEST_F(TiffimportOptions, EveryCommandFailsWhenStandardOutputCannotBeWritten) {
    // Gives the "list" command below a valid document, so that the output is the one thing that
    // can fail.
    ASSERT_EQ(Tool({"import", "-o", "x.vdoc", "a.tif"}).status, 0);
    const std::vector<std::string> commands = {
        "--version", "--help", "info a.tif", "info --json a.tif", "list x.vdoc", "import --report - -o y.vdoc a.tif",
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command);
        // On Linux /dev/full accepts being opened but refuses each write as if the disk were full.
        // Messages go to err.txt so that they can still be read, and the quotes keep a folder or
        // program path with spaces in one piece.
        const std::string line = "cd '" + dir_.Path() + "' && '" + tool_ + "' " + command + " >/dev/full 2>err.txt";
        const int status = std::system(line.c_str());
        // std::system returns a wait status and not the exit code, so it has to be taken apart
        // before the comparison with 1.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const auto err = Bytes("err.txt");
        EXPECT_TRUE(Contains(std::string(err.begin(), err.end()), "cannot write"));
    }
}
#endif

TEST_F(TiffimportOptions, EachCommandHasItsOwnHelp) {
    const ProgramRun global = Tool({"--help"});
    EXPECT_EXIT_STATUS(global, 0);
    // The loop variable is a std::string, not a const char*, because the usage text below is put
    // together with +.
    for (const std::string command : {"import", "list", "render"}) {
        SCOPED_TRACE(command);
        const ProgramRun help = Tool({command, "--help"});
        EXPECT_EXIT_STATUS(help, 0);
        EXPECT_TRUE(Contains(help.out, "Usage: tiffimport " + command + " ")) << help.out;
        // Guards against a command that answers with the general help, which the comparisons below
        // would not notice: they only show that the three ways of asking agree.
        EXPECT_NE(help.out, global.out);
        EXPECT_EQ(Tool({"help", command}).out, help.out);
        EXPECT_EQ(Tool({command, "-h"}).out, help.out);
    }
    EXPECT_EQ(Tool({"-V"}).out, Tool({"--version"}).out);
}

// ---- How much is said ----------------------------------------------------

// stderr is a file here, not a terminal: progress only when asked for.
TEST_F(TiffimportOptions, QuietVerboseAndProgressOfABatch) {
    struct Case {
        std::vector<std::string> before;  // options before the command
        bool summary;                     // "wrote 2 of 3 documents" on stdout
        bool perFileLines;                // "[2/3] a.tif: wrote ..." on stderr
        bool moduleNamed;                 // "loaded the filter module" on stderr
    };
    // -q wins over --progress, and -v brings the lines for each file as well as the module's name.
    // The expectations go through EXPECT_EQ with a bool, so a false entry demands that the text is
    // absent.
    const std::vector<Case> cases = {
        {{}, true, false, false},
        {{"-q"}, false, false, false},
        {{"--progress"}, true, true, false},
        {{"-q", "--progress"}, false, false, false},
        {{"-v"}, true, true, true},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.before) shown += a + " ";
        SCOPED_TRACE(shown);
        std::filesystem::remove_all(dir_.File("out"));
        std::vector<std::string> args = c.before;
        // A single worker keeps the order of the reports fixed, so the counters [1/3] and [2/3]
        // can be checked. With several workers they could fall to other files.
        for (const char* a : {"import", "-j1", "--out-dir", "out", "a.tif", "lzw.tif", "b.tif"}) args.push_back(a);
        const ProgramRun run = Tool(args);
        // One failed source gives status 1 although two documents were written, and -q does not
        // change that.
        EXPECT_EXIT_STATUS(run, 1);
        EXPECT_EQ(Contains(run.out, "wrote 2 of 3 documents to out"), c.summary) << run.out;
        // A document is said once durable: its folder is flushed for many
        // at once, so the failure, said at once, comes first.
        EXPECT_EQ(Contains(run.err, "[1/3] lzw.tif: failed"), c.perFileLines) << run.err;
        // Joined by the path class so that the expected text has the platform's own separator.
        const std::string written = (std::filesystem::path("out") / "a.vdoc").string();
        EXPECT_EQ(Contains(run.err, "[2/3] a.tif: wrote " + written), c.perFileLines) << run.err;
        EXPECT_EQ(Contains(run.err, "loaded the filter module"), c.moduleNamed) << run.err;
        // The failure is always said, once in the summary.
        EXPECT_TRUE(Contains(run.err, "  lzw.tif: Unsupported Compression Method (status 0x9D09)")) << run.err;
    }
}

TEST_F(TiffimportOptions, ProgressTextsOfOneDocumentOnlyWhenAskedFor) {
    // lzw.tif holds no LZW data: the filter's refusal alone, as --no-convert leaves it.
    ProgramRun run = Tool({"import", "--no-convert", "-o", "x.vdoc", "a.tif", "lzw.tif"});
    EXPECT_EXIT_STATUS(run, 1);
    // Compared whole and not searched, so a progress line about a.tif, which succeeds in the same
    // run, would fail the test too.
    EXPECT_EQ(run.err, "tiffimport: lzw.tif: Unsupported Compression Method (status 0x9D09)" + ConvertHint() + "\n");
    // -f lets this run and the next write to x.vdoc although a run before may have left one there.
    run = Tool({"--progress", "import", "-fo", "x.vdoc", "a.tif"});
    EXPECT_EXIT_STATUS(run, 0);
    EXPECT_TRUE(Contains(run.err, "tiffimport: a.tif: ")) << run.err;
    run = Tool({"import", "-q", "-fo", "x.vdoc", "a.tif"});
    EXPECT_EXIT_STATUS(run, 0);
    // Both streams are joined so that one check covers them: a successful import under -q prints
    // nothing at all.
    EXPECT_EQ(run.out + run.err, "");
}

#if !defined(_WIN32)
// Runs the program in folder with stdout and stderr on a pseudo-terminal;
// returns what it wrote there and sets *status.
std::string RunOnTerminal(const std::string& program, std::vector<std::string> args, const std::string& folder,
                          int* status) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    // If the terminal cannot be set up, *status keeps the value it had and the text returned is a
    // notice, not output of the program.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no pseudo-terminal";
    // Copied at once, since ptsname returns a pointer to storage that a later call may overwrite.
    const std::string slave = ::ptsname(master);
    args.insert(args.begin(), program);
    // The pointers lead into the strings of args, which must therefore not change from here until
    // execv. args is taken by value so that the program's name can go in front and the text is
    // writable, as execv's signature wants.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    // The child makes only plain system calls and leaves by _exit, so that the test's own exit
    // handlers and buffered output do not run a second time. 126 means that the terminal or folder
    // could not be used, 127 that the program could not be started.
    if (pid == 0) {
        // Opened in the child alone. If the parent held it open too, the terminal would not close
        // when the program ends, and the read loop below would not finish. Standard input is left
        // as it was inherited.
        const int terminal = ::open(slave.c_str(), O_RDWR);
        if (terminal < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
        ::dup2(terminal, 1);
        ::dup2(terminal, 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    std::string shown;
    char buffer[4096];
    // Read until the program has gone and closed the terminal (EIO).
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<size_t>(got));
    ::close(master);
    // Waiting comes after the reading: a program that has filled the terminal's buffer blocks
    // until someone reads, and would never exit if it were waited for first. A program ended by a
    // signal is reported as -1.
    int wait = 0;
    ::waitpid(pid, &wait, 0);
    *status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return shown;
}

TEST_F(TiffimportOptions, OnATerminalProgressIsOneRedrawnLineAndBinaryOutputIsRefused) {
    // Starts as a value that no exit code has, so a terminal that could not be set up does not
    // pass for success in the first check.
    int status = -1;
    std::string shown =
        RunOnTerminal(tool_, {"import", "-j1", "--out-dir", "out", "a.tif", "b.tif"}, dir_.Path(), &status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_TRUE(Contains(shown, "\r\033[K[")) << shown;  // the bar, redrawn in place
    EXPECT_TRUE(Contains(shown, "2/2")) << shown;
    // -q must hold on a terminal too, where progress is otherwise shown without being asked for.
    shown = RunOnTerminal(tool_, {"-q", "import", "--out-dir", "quiet", "a.tif"}, dir_.Path(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shown, "");
    // The render case reads out/a.vdoc, which the first run of this test made, so it cannot be
    // moved ahead of that run.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"import", "-o", "-", "a.tif"}, {"render", "-o", "-", "out/a.vdoc"}}) {
        shown = RunOnTerminal(tool_, args, dir_.Path(), &status);
        EXPECT_EQ(status, 1) << shown;
        EXPECT_TRUE(Contains(shown, "standard output is a terminal")) << shown;
    }
}
#endif

// ---- Standard input and output ------------------------------------------

TEST_F(TiffimportOptions, StandardInputAndOutputGiveTheBytesOfFiles) {
    // The reference for what follows: the same images through standard input or output must give
    // exactly these bytes.
    ASSERT_EQ(Tool({"import", "-o", "files.vdoc", "a.tif", "b.tif"}).status, 0);

    ProgramRun run = Tool({"import", "-o", "-", "a.tif", "b.tif"});
    EXPECT_EXIT_STATUS(run, 0);
    // Equality of the whole stream shows that nothing but the document goes to standard output.
    // That is why the summary is looked for on stderr.
    EXPECT_EQ(run.outBytes, Bytes("files.vdoc"));
    EXPECT_TRUE(Contains(run.err, "wrote 2 images to standard output")) << run.err;

    // "-" takes its place among the sources like a file name: a.tif comes first and b.tif second,
    // as in files.vdoc, and another order would change the bytes if the images differed.
    run = Tool({"import", "-o", "stdin.vdoc", "-", "b.tif"}, "a.tif");
    EXPECT_EXIT_STATUS(run, 0);
    EXPECT_EQ(Bytes("stdin.vdoc"), Bytes("files.vdoc"));

    run = Tool({"list", "-"}, "files.vdoc");
    EXPECT_EXIT_STATUS(run, 0);
    EXPECT_TRUE(Contains(run.out, "standard input: ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "2 images")) << run.out;

    // info judges a page read from standard input as it judges the file.
    const ProgramRun infoOfFile = Tool({"info", "a.tif"});
    run = Tool({"info", "-"}, "a.tif");
    EXPECT_EXIT_STATUS(run, 0);
    EXPECT_TRUE(Contains(run.out, "standard input: ")) << run.out;
    EXPECT_EQ(run.out.substr(run.out.find('\n')), infoOfFile.out.substr(infoOfFile.out.find('\n')));

#if TIFFIMPORT_TOOL_RENDERS
    // The image number is given once as "-i 2" and once attached as "-i2", and the PNG must be the
    // same from file to file as from stream to stream.
    ASSERT_EQ(Tool({"render", "-i", "2", "-o", "file.png", "files.vdoc"}).status, 0);
    run = Tool({"render", "-i2", "-o", "-", "-"}, "files.vdoc");
    EXPECT_EXIT_STATUS(run, 0);
    EXPECT_EQ(run.outBytes, Bytes("file.png"));
#endif
    EXPECT_EQ(SpoolFilesLeft(), 0u);
}

TEST_F(TiffimportOptions, StandardInputThatFailsLeavesNothingBehind) {
    struct Case {
        std::vector<std::string> args;
        const char* input;
        const char* error;
    };
    // The third case names a file as its source, so a.tif on standard input plays no part in it;
    // it checks that a failed import sends no partial document down the pipe. The last gives list
    // a TIFF where it expects a document.
    const std::vector<Case> cases = {
        {{"import", "-o", "x.vdoc", "-"}, "lzw.tif", "standard input: Unsupported Compression Method"},
        {{"import", "--out-dir", "out", "-"}, "lzw.tif", "standard input: Unsupported Compression Method"},
        {{"import", "-o", "-", "lzw.tif"}, "a.tif", "nothing was written to standard output"},
        {{"list", "-"}, "a.tif", "standard input: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ProgramRun run = Tool(c.args, c.input);
        EXPECT_EXIT_STATUS(run, 1);
        EXPECT_TRUE(Contains(run.err, c.error)) << run.err;
        EXPECT_FALSE(FileExists(dir_.File("x.vdoc")));
        // The order of the two tests matters: the arguments {"list", "-"} have no third element,
        // and the first comparison stops the second from reaching for it.
        if (c.args[1] == "-o" && c.args[2] == "-") { EXPECT_TRUE(run.outBytes.empty()); }
        EXPECT_EQ(SpoolFilesLeft(), 0u);
    }
}

#if !defined(_WIN32)
// A pipe cannot be positioned in; the program spools it as it does "-".
TEST_F(TiffimportOptions, ANamedPipeIsReadLikeStandardInput) {
    const std::string fifo = dir_.File("pipe.tif");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a named pipe for writing blocks until someone opens it for reading. The writer
    // therefore needs a thread of its own while this one runs the program, and it is joined once
    // the program has ended.
    std::thread writer([&] {
        const auto bytes = GreyTiff();
        std::ofstream(fifo, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    });
    const ProgramRun run = Tool({"import", "-o", "x.vdoc", "pipe.tif"});
    writer.join();
    EXPECT_EXIT_STATUS(run, 0);
    // a.tif has the same bytes as those sent through the pipe, so equal documents also show that
    // the source's name leaves no trace in the document.
    ASSERT_EQ(Tool({"import", "-o", "y.vdoc", "a.tif"}).status, 0);
    EXPECT_EQ(Bytes("x.vdoc"), Bytes("y.vdoc"));
    EXPECT_EQ(SpoolFilesLeft(), 0u);
}

// Ctrl-C while standard input is still open stops the spooling at once; the
// spool file goes, and the exit status says which signal came.
TEST_F(TiffimportOptions, AnInterruptionStopsReadingStandardInput) {
    // feed[0] is the end the program reads as standard input and feed[1] the end the test holds
    // open, so that the program sees no end of input and has to be stopped while it waits for
    // more.
    int feed[2];
    ASSERT_EQ(::pipe(feed), 0);
    // Built before the fork, so that the child has nothing left to allocate between fork and
    // execv.
    std::vector<std::string> args = {tool_, "import", "-o", "x.vdoc", "-"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(feed[0], 0);
        ::close(feed[1]);
        if (::chdir(dir_.Path().c_str()) != 0) ::_exit(126);
        ::execv(tool_.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(feed[0]);
    const auto bytes = GreyTiff();
    // 8 bytes are the length of a classic TIFF header: enough for the reading to begin, far too
    // little for an image.
    ASSERT_EQ(::write(feed[1], bytes.data(), 8), 8);  // a start, and the pipe stays open
    // Leaves the program time to start and to be waiting in a read. A signal that came before it
    // was ready to handle one would kill it, and the check for a normal exit below would fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGINT);
    int wait = 0;
    pid_t done = 0;
    // Polls instead of blocking, so that a program that ignores the signal cannot hang the test:
    // 100 tries of 50 ms are 5 s. done stays 0 as long as the program is running.
    for (int tries = 0; tries < 100 && (done = ::waitpid(pid, &wait, WNOHANG)) == 0; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &wait, 0);
    }
    ::close(feed[1]);
    // Placed after the kill and the close, because a failed ASSERT leaves the test at once and
    // would otherwise leave the process running behind it.
    ASSERT_NE(done, 0) << "still reading standard input 5 s after SIGINT";
    ASSERT_TRUE(WIFEXITED(wait));
    // The shell's convention for a program stopped by a signal: SIGINT is 2, so the status is 130.
    EXPECT_EQ(WEXITSTATUS(wait), 128 + SIGINT);
    EXPECT_EQ(SpoolFilesLeft(), 0u);
    EXPECT_FALSE(FileExists(dir_.File("x.vdoc")));
}
#endif

// ---- File lists and --create ---------------------------------------------

TEST_F(TiffimportOptions, FileListsAddToTheSources) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string list;
        bool fromStandardInput;
    };
    // Built by count, because the literal "\0" would become an empty string.
    const std::string nul(1, '\0');
    // Each list names the same two files, so one reference document serves them all. Empty lines
    // are passed over, a last line counts without its newline, and the CR of a CR LF is not part
    // of the name. "-0T -" is -0 and -T with the value "-".
    const std::vector<Case> cases = {
        {"lines", {"-T", "list.txt"}, "b.tif\nwith space.tif\n", false},
        {"blank lines and no last newline", {"--files-from", "list.txt"}, "\nb.tif\n\nwith space.tif", false},
        {"NUL", {"-0", "--files-from=list.txt"}, "b.tif" + nul + "with space.tif" + nul, false},
        {"CR LF, as written on Windows", {"-T", "list.txt"}, "b.tif\r\nwith space.tif\r\n", false},
        {"standard input", {"-0T", "-"}, "b.tif" + nul + "with space.tif" + nul, true},
    };
    ASSERT_EQ(Tool({"import", "-o", "want.vdoc", "a.tif", "b.tif", "with space.tif"}).status, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_.File("x.vdoc"));
        WriteText("list.txt", c.list);
        // a.tif stands on the command line ahead of the list, as it does in want.vdoc: the sources
        // named directly and those in the list are joined in the order given.
        std::vector<std::string> args = {"import", "-o", "x.vdoc", "a.tif"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = Tool(args, c.fromStandardInput ? "list.txt" : "");
        EXPECT_EXIT_STATUS(run, 0);
        EXPECT_EQ(Bytes("x.vdoc"), Bytes("want.vdoc"));
    }
}

TEST_F(TiffimportOptions, AnEmptyListImportsNothingAndAMissingOneIsNamed) {
    WriteText("empty.txt", "");
    // A list with no names is a success with a message and no document, so a script whose search
    // found nothing does not fail. A list that cannot be read is a failure with status 1.
    ProgramRun run = Tool({"import", "-T", "empty.txt", "-o", "x.vdoc"});
    EXPECT_EXIT_STATUS(run, 0);
    EXPECT_TRUE(Contains(run.out, "empty.txt names no file")) << run.out;
    EXPECT_FALSE(FileExists(dir_.File("x.vdoc")));
    run = Tool({"import", "-T", "missing.txt", "-o", "x.vdoc"});
    EXPECT_EXIT_STATUS(run, 1);
    EXPECT_TRUE(Contains(run.err, "cannot read the file list missing.txt: there is no such file")) << run.err;
}

// A list is read only up to what one may hold, so that an endless stream
// costs no more memory than the largest list taken: each refusal below
// comes once 16 MiB, or the names that pass a limit, have been read.
TEST_F(TiffimportOptions, FileListsPastTheirLimitsAreRefusedNamingTheList) {
    {
        // The two files reach different limits. At 34 bytes a line, 16 MiB hold about 493,000
        // names, so big.txt passes the size limit before the limit of 1,000,000 names. The
        // enclosing block closes both streams, so their data is written out before the program
        // reads them.
        std::ofstream big(dir_.File("big.txt"), std::ios::binary);
        const std::string line = "a-source-file-of-a-long-batch.tif\n";
        for (size_t written = 0; written < 100'000'000; written += line.size()) big << line;
        std::ofstream many(dir_.File("many.txt"), std::ios::binary);
        // The loop includes its end, so it writes 1,000,001 names, one more than allowed. At 2
        // bytes each that is about 2 MB, well below the size limit.
        for (int k = 0; k <= 1'000'000; ++k) many << "a\n";
    }
    // A valid first line shows that the message counts lines from 1 and that one bad line refuses
    // the whole list: a.tif is not imported.
    WriteText("long.txt", "a.tif\n" + std::string(4096, 'n') + "\n");
    // The NUL is added as a single character, since it would cut a plain string literal short.
    // Without -0 the second line is "b.tif", the NUL and "c.tif".
    WriteText("with-nul.txt", std::string("a.tif\nb.tif") + '\0' + "c.tif\n");
    struct Case {
        std::vector<std::string> list;
        std::string message;
    };
    std::vector<Case> cases = {
        {{"-T", "big.txt"}, "the file list big.txt holds more than 16 MiB, the most a list may; split it"},
        {{"-T", "many.txt"}, "the file list many.txt names more than 1000000 files, the most a list may"},
        {{"-T", "long.txt"}, "the file list long.txt: line 2 is 4096 bytes long, longer than any file name can be"},
        {{"-T", "with-nul.txt"},
         "the file list with-nul.txt: line 2 holds a NUL byte, which no file name has; give -0"},
    };
#if !defined(_WIN32)
    // This source never ends, so the program must stop by itself. It holds no newline, so it is
    // one endless line; with -0 every byte ends an empty name. Both are refused for size, which
    // shows that empty names do not count towards the 1,000,000.
    cases.push_back({{"-T", "/dev/zero"}, "the file list /dev/zero holds more than 16 MiB"});
    cases.push_back({{"-0", "-T", "/dev/zero"}, "the file list /dev/zero holds more than 16 MiB"});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list.back());
        std::vector<std::string> args = {"import", "-o", "x.vdoc"};
        args.insert(args.end(), c.list.begin(), c.list.end());
        const ProgramRun run = Tool(args);
        EXPECT_EXIT_STATUS(run, 1);
        EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
        EXPECT_FALSE(FileExists(dir_.File("x.vdoc")));
    }
}

// What `xargs -n 1 tiffimport import --append --create -o DOC` does: the
// first chunk creates the document, the others add to it.
TEST_F(TiffimportOptions, AppendWithCreateMakesTheDocumentWhenMissing) {
    ASSERT_EQ(Tool({"import", "-o", "want.vdoc", "a.tif", "b.tif", "c.tif"}).status, 0);
    // lzw.tif is refused after a.tif has made the document, and must leave it as it was. The
    // statuses are dropped because one of the four runs is meant to fail. Comparing bytes also
    // shows that four separate runs build the same document as one import of the three good files.
    for (const char* source : {"a.tif", "lzw.tif", "b.tif", "c.tif"})
        (void)Tool({"import", "--append", "--create", "-o", "x.vdoc", source});
    EXPECT_EQ(Bytes("x.vdoc"), Bytes("want.vdoc"));
    const ProgramRun run = Tool({"import", "--append", "-o", "missing.vdoc", "a.tif"});
    EXPECT_EXIT_STATUS(run, 1);
    EXPECT_TRUE(Contains(run.err, "missing.vdoc does not exist; add --create")) << run.err;
}

// ---- Batch report, --skip-existing, --keep-folders ------------------------

std::vector<minijson::Value> ReportLines(const std::vector<uint8_t>& bytes) {
    // Reads the report as one JSON value per line. A line that does not parse fails the test and
    // is left out of the result, so the caller's count comes out short too.
    std::vector<minijson::Value> lines;
    std::string line;
    for (uint8_t b : bytes) {
        if (b != '\n') {
            line += static_cast<char>(b);
            continue;
        }
        auto value = minijson::Parse(line);
        EXPECT_TRUE(value) << "not JSON: " << line;
        if (value) lines.push_back(*value);
        line.clear();
    }
    // The last line needs its newline as well: the next run appends to the same file, and its
    // first line would otherwise be joined to this one.
    EXPECT_TRUE(line.empty()) << "a report line without its newline: " << line;
    return lines;
}

TEST_F(TiffimportOptions, TheReportHasALinePerSourceAndARerunSkipsWhatExists) {
    const std::vector<std::string> batch = {"import",    "--no-convert", "--skip-existing", "--report", "r.jsonl",
                                            "--out-dir", "out",          "a.tif",           "lzw.tif",  "b.tif"};
    ProgramRun run = Tool(batch);
    EXPECT_EXIT_STATUS(run, 1);
    // Lines come as sources finish, in any order with several workers.
    auto lines = ReportLines(Bytes("r.jsonl"));
    ASSERT_EQ(lines.size(), 3u);
    std::map<std::string, minijson::Value> bySource;
    // Keyed by source because the order is not fixed. Three lines in total and one entry for each
    // expected source together rule out duplicates.
    for (const auto& line : lines) bySource[line["source"].text] = line;
    struct Want {
        const char* source;
        const char* document;
        uint64_t images;
        const char* status;
        std::string message;
    };
    const Want first[] = {
        {"a.tif", "out/a.vdoc", 1, "imported", ""},
        {"lzw.tif", "out/lzw.vdoc", 0, "failed", "Unsupported Compression Method (status 0x9D09)" + ConvertHint()},
        {"b.tif", "out/b.vdoc", 1, "imported", ""}};
    for (const Want& want : first) {
        SCOPED_TRACE(want.source);
        ASSERT_EQ(bySource.count(want.source), 1u);
        const auto& line = bySource[want.source];
        // Compared as paths and not as text, so that either separator is accepted on Windows.
        EXPECT_EQ(std::filesystem::path(line["document"].text), std::filesystem::path(want.document));
        EXPECT_EQ(line["images"].Uint(), want.images);
        EXPECT_EQ(line["status"].text, want.status);
        EXPECT_EQ(line["message"].text, want.message);
        // The time differs from run to run, so only its presence can be checked.
        EXPECT_FALSE(line["milliseconds"].IsNull());
    }

    // The rerun appends; only the failed source is tried again.
    const auto before = Bytes("out/a.vdoc");
    run = Tool(batch);
    EXPECT_EXIT_STATUS(run, 1);
    EXPECT_TRUE(Contains(run.out, "(2 skipped: they exist)")) << run.out;
    lines = ReportLines(Bytes("r.jsonl"));
    // Three lines from the first run and three from the second: the report is added to and not
    // started anew. The lines of the rerun are 3 to 5, again in any order, so the expected status
    // is chosen by the source.
    ASSERT_EQ(lines.size(), 6u);
    for (size_t i = 3; i < 6; ++i)
        EXPECT_EQ(lines[i]["status"].text, lines[i]["source"].text == "lzw.tif" ? "failed" : "skipped");
    // The same bytes as before the rerun: a skipped document is not rewritten.
    EXPECT_EQ(Bytes("out/a.vdoc"), before);
}

TEST_F(TiffimportOptions, OneDocumentReportsEachSourceToStandardOutput) {
    const ProgramRun run = Tool({"import", "--report", "-", "-o", "x.vdoc", "a.tif", "lzw.tif"});
    EXPECT_EXIT_STATUS(run, 1);
    // The whole of standard output is parsed, so a summary line among the JSON would fail here.
    // With a single document the lines follow the order of the sources, so they can be addressed
    // by index.
    const auto lines = ReportLines(run.outBytes);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["document"].text, "x.vdoc");
    EXPECT_EQ(lines[0]["status"].text, "imported");
    EXPECT_EQ(lines[1]["status"].text, "failed");
    EXPECT_TRUE(Contains(run.err, "wrote 1 image to x.vdoc")) << run.err;  // the summary moves aside
}

#if !defined(_WIN32)
// Lines longer than any stream buffer, from three runs of three workers
// each appending to one report: each line must go out in one write, or the
// lines of the runs interleave.  Control characters take six bytes each in
// JSON, so missing sources of 1,250-byte names make lines of over 10 KB.
TEST_F(TiffimportOptions, ConcurrentRunsSharingAReportWriteEachLongLineWhole) {
    constexpr int Runs = 3;
    constexpr int SourcesPerRun = 12;
    // A name has five such parts, 5 x 250 = 1,250 control characters. At six bytes each the source
    // field alone takes 7,500 bytes, and the other fields bring the line past 10,000.
    const std::string part(250, '\x01');
    std::vector<StartedProgram> started;
    for (int r = 0; r < Runs; ++r) {
        std::vector<std::string> args = {"import",       "-j3",       "--report",
                                         "shared.jsonl", "--out-dir", "out" + std::to_string(r)};
        for (int k = 0; k < SourcesPerRun; ++k)
            args.push_back(part + "/" + part + "/" + part + "/" + part + "/" + part + std::to_string(r) + "-" +
                           std::to_string(k) + ".tif");
        // The runs are started without waiting, so that they overlap. Each has its own output
        // folder and its own files for what it prints, which leaves the report as the one thing
        // they share.
        started.push_back(StartProgram(tool_, args, dir_.Path(), dir_.File("run" + std::to_string(r))));
    }
    for (const auto& run : started) EXPECT_EQ(FinishProgram(run).status, 1);
    const auto bytes = Bytes("shared.jsonl");
    const auto lines = ReportLines(bytes);
    // 3 runs x 12 sources = 36 lines. Interleaved writes would show as lines that do not parse or
    // as a different count.
    ASSERT_EQ(lines.size(), size_t{Runs * SourcesPerRun});
    // Keeps the test meaningful: if the lines became short enough to fit a stream buffer, it would
    // pass without trying what it is for.
    EXPECT_GT(bytes.size() / lines.size(), 10000u);
    for (const auto& line : lines) EXPECT_EQ(line["status"].text, "failed");
}
#endif

// With --keep-folders a source's document is the same whatever else is in
// the batch, so that shards of one batch never collide.
TEST_F(TiffimportOptions, KeptFoldersNameEachDocumentByItsSourceAlone) {
    std::filesystem::create_directories(dir_.File("one"));
    std::filesystem::create_directories(dir_.File("two"));
    WriteFile(dir_.File("one/a.tif"), GreyTiff());
    WriteFile(dir_.File("two/a.tif"), GreyTiff());
    // This document is made first and alone. The next run names it again among others and must
    // find it under the same path, which --skip-existing then leaves in place.
    ProgramRun run = Tool({"import", "--keep-folders", "--out-dir", "out", "two/a.tif"});
    EXPECT_EXIT_STATUS(run, 0);
    // "./one/../b.tif" comes down to b.tif inside the folder, so its document is out/b.vdoc. In
    // "../escape.tif" the .. remains after such shortening, so it is refused, and the other
    // sources are imported all the same.
    run = Tool({"import", "--keep-folders", "--skip-existing", "--out-dir", "out", "one/a.tif", "two/a.tif", "a.tif",
                "./one/../b.tif", "../escape.tif"});
    EXPECT_EXIT_STATUS(run, 1);
    for (const char* name : {"out/one/a.vdoc", "out/two/a.vdoc", "out/a.vdoc", "out/b.vdoc"})
        EXPECT_EQ(Images(name), 1u) << name;
    EXPECT_TRUE(Contains(run.err, "../escape.tif: a path with .. cannot keep its folders under out")) << run.err;
    // The place where out/../escape.vdoc would have landed, outside the output folder.
    EXPECT_FALSE(FileExists(dir_.File("escape.vdoc")));
}

// Two sources that would make one document: with --keep-folders, where a
// name is its source's alone; and with --skip-existing, where the -2 that
// keeps them apart otherwise would depend on what else the batch holds, so
// that a later run would skip a source for another's document.  The later
// source is refused, with the way out; nothing is overwritten.
TEST_F(TiffimportOptions, SourcesThatWouldShareADocumentAreRefused) {
    for (const char* folder : {"st/a", "st/b"}) {
        std::filesystem::create_directories(dir_.File(folder));
        WriteFile(dir_.File(std::string(folder) + "/x.tif"), GreyTiff());
    }
    // Differs from st/a/x.tif in its extension alone. Since the document's name replaces the
    // extension, both lead to st/a/x.vdoc even when folders are kept.
    WriteFile(dir_.File("st/a/x.tiff"), GreyTiff());
    // Without their folders both sources lead to flat/x.vdoc. The first is imported and the second
    // refused, so the status is 1 although one document was written.
    ProgramRun run = Tool({"import", "--skip-existing", "--out-dir", "flat", "st/a/x.tif", "st/b/x.tif"});
    EXPECT_EXIT_STATUS(run, 1);
    EXPECT_EQ(Images("flat/x.vdoc"), 1u);
    EXPECT_FALSE(FileExists(dir_.File("flat/x-2.vdoc")));
    EXPECT_TRUE(Contains(run.err, "st/b/x.tif: it would make the same document as st/a/x.tif (")) << run.err;
    EXPECT_TRUE(Contains(run.err, "with --skip-existing add --keep-folders")) << run.err;

    // The remedy named in the message above, tried on the same two sources: with their folders
    // kept the names differ and both are imported.
    run = Tool({"import", "--skip-existing", "--keep-folders", "--out-dir", "kept", "st/a/x.tif", "st/b/x.tif"});
    EXPECT_EXIT_STATUS(run, 0);
    EXPECT_EQ(Images("kept/st/b/x.vdoc"), 1u);

    // --force is given because the run before has already filled "kept", so the refusal comes from
    // the clash within the batch and not from an existing document. The two spellings name one
    // file and get a message of their own.
    run = Tool({"import", "--keep-folders", "--force", "--out-dir", "kept", "st/a/x.tiff", "./st/a/x.tiff"});
    EXPECT_EXIT_STATUS(run, 1);
    EXPECT_TRUE(Contains(run.err, "./st/a/x.tiff: it is st/a/x.tiff again; give each file once")) << run.err;
    // Two different files this time. Keeping folders is already on and cannot separate them, so
    // the advice is to rename one.
    run = Tool({"import", "--keep-folders", "--force", "--out-dir", "kept", "st/a/x.tif", "st/a/x.tiff"});
    EXPECT_EXIT_STATUS(run, 1);
    EXPECT_TRUE(Contains(run.err, "st/a/x.tiff: it would make the same document as st/a/x.tif (")) << run.err;
    EXPECT_TRUE(Contains(run.err, "; rename one of them")) << run.err;

    // Without either, the second is numbered, as before.
    run = Tool({"import", "--out-dir", "numbered", "st/a/x.tif", "st/b/x.tif"});
    EXPECT_EXIT_STATUS(run, 0);
    EXPECT_EQ(Images("numbered/x-2.vdoc"), 1u);
}

}  // namespace
