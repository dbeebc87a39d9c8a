// What tiffimport guarantees about the user's documents, tried on the built
// program: a command killed at any point leaves each document as it was or
// with whole images added, and the next command cleans up after it; writers
// of one document take turns (or wait with --wait); SIGINT and SIGTERM stop
// a command cleanly with a summary and exit 128 + signal; and outputs that
// would destroy an input or are no files at all are refused.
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
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "tests/tools/run_program.h"
#include "tools/document/document_reader.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// A real scanned A4 page, compression 2: its import takes some
// milliseconds and expands the page through a temporary file.
const std::string FaxPage = std::string(TIFFIMPORT_SHARED_DIR) + "/bench/form-a4-mh.tif";

std::vector<uint8_t> SmallRgbTiff() {
    std::vector<uint8_t> data(6 * 4 * 3);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37);
    return TiffBuilder()
        .Short(TagImageWidth, {6})
        .Short(TagImageLength, {4})
        .Short(TagBitsPerSample, {8, 8, 8})
        .Short(TagCompression, {1})
        .Short(TagPhotometric, {2})
        .StripOffsetsToData()
        .Short(TagSamplesPerPixel, {3})
        .Short(TagRowsPerStrip, {4})
        .Long(TagStripByteCounts, {static_cast<uint32_t>(data.size())})
        .Data(data)
        .Build();
}

bool StartsWith(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Whole images only: the bytes begin the complete document and read back
// without damage, so they end where an image ends.
::testing::AssertionResult IsWholeImagesOf(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& complete) {
    if (!StartsWith(complete, bytes))
        return ::testing::AssertionFailure() << bytes.size() << " bytes that do not begin the complete document";
    const document::Document doc = document::ParseDocument(bytes);
    if (doc.damage) return ::testing::AssertionFailure() << doc.damage->message;
    for (const auto& image : doc.images)
        if (image.problem) return ::testing::AssertionFailure() << image.problem->message;
    return ::testing::AssertionSuccess();
}

uint64_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

size_t ImageCount(const std::vector<uint8_t>& bytes) { return document::ParseDocument(bytes).images.size(); }

class DataSafety : public ::testing::Test {
public:
    std::string Doc(const std::string& name) const { return Docs() + "/" + name; }

protected:
    void SetUp() override {
        tool_ = fs::absolute(TIFFIMPORT_BUILT_TOOL).string();
        const char* module = std::getenv("TIFFIMPORT_MODULE");
        SetEnvironment("TIFFIMPORT_MODULE", fs::absolute(module != nullptr ? module : TIFFIMPORT_BUILT_MODULE).c_str());
        // Documents live in a folder of their own, so that anything left
        // beside them shows; the captured output and the host's temporary
        // files (TMPDIR is the test's folder) stay outside it.
        fs::create_directory(Docs());
        WriteFile(Doc("small.tif"), SmallRgbTiff());
        for (const char* name : {"a.tif", "b.tif", "c.tif", "d.tif"}) fs::create_symlink(FaxPage, Doc(name));
    }

    std::string Docs() const { return dir_.File("docs"); }
    std::vector<uint8_t> Bytes(const std::string& name) const { return ReadFile(Doc(name)); }

    ProgramRun Tool(const std::vector<std::string>& args) { return RunProgram(tool_, args, Docs()); }
    StartedProgram Start(const std::vector<std::string>& args) {
        return StartProgram(tool_, args, Docs(), dir_.File("run-" + std::to_string(runs_++)));
    }

    // Everything in the documents' folder (and below) that is not one of
    // the names expected there.
    std::vector<std::string> Strays(const std::set<std::string>& expected) const {
        std::vector<std::string> strays;
        for (const auto& entry : fs::recursive_directory_iterator(Docs())) {
            const std::string name = entry.path().lexically_relative(Docs()).string();
            // RunProgram's captures of the runs that wait for the program.
            if (name == ".stdout" || name == ".stderr") continue;
            if (!entry.is_directory() && expected.count(name) == 0) strays.push_back(name);
        }
        return strays;
    }
    std::vector<std::string> HostTempFiles() const { return dir_.Entries("~tiff"); }
    // A writer of document that adds nothing: it rolls back what a crashed
    // writer left unfinished and removes what it left beside the document.
    ProgramRun TheNextWriter(const std::string& document) {
        return Tool({"import", "--append", "-o", document, "no-such-source.tif"});
    }

    // Waits (briefly) until the name exists: the running command got past
    // its start and holds its lock.
    void AwaitPath(const std::string& path) const {
        for (int i = 0; i < 2000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    TempDir dir_;
    std::string tool_;
    int runs_ = 0;
    std::mt19937 random_{20261224};
};

const std::set<std::string> Sources = {"small.tif", "a.tif", "b.tif", "c.tif", "d.tif"};

std::set<std::string> SourcesAnd(std::initializer_list<std::string> more) {
    std::set<std::string> names = Sources;
    names.insert(more);
    return names;
}

// ---- Killed at any point -------------------------------------------------

// Cases print as their names.
template <typename Case>
void PrintCase(const Case& c, std::ostream* os) {
    *os << c.name;
}

struct CrashCase {
    const char* name;
    bool existingDocument;  // doc.vdoc holds one image before the command
    std::vector<std::string> args;
    std::vector<std::string> documents;  // what the command writes
};

void PrintTo(const CrashCase& c, std::ostream* os) { PrintCase(c, os); }

class DataSafetyCrash : public DataSafety, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(DataSafetyCrash, EveryDocumentIsAsItWasOrHasWholeImagesAdded) {
    const CrashCase& c = GetParam();
    auto prepare = [&] {
        for (const auto& d : c.documents) fs::remove(Doc(d));
        if (c.existingDocument) {
            ASSERT_EQ(Tool({"import", "-o", "doc.vdoc", "small.tif"}).status, 0);
        }
    };
    // The complete result, and how long the command takes when left alone.
    prepare();
    const std::vector<uint8_t> old = c.existingDocument ? Bytes("doc.vdoc") : std::vector<uint8_t>{};
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(Tool(c.args).status, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
    std::vector<std::vector<uint8_t>> complete;
    for (const auto& d : c.documents) complete.push_back(Bytes(d));

    constexpr int Kills = 10;
    for (int k = 0; k < Kills; ++k) {
        prepare();
        const auto delay = std::chrono::microseconds(
            std::uniform_int_distribution<long>(0, took.count())(random_));
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us of " + std::to_string(took.count()));
        const StartedProgram run = Start(c.args);
        std::this_thread::sleep_for(delay);
        SignalProgram(run, SIGKILL);
        (void)FinishProgram(run);
        // A reader changes nothing; the next writer of each document rolls
        // back and cleans up (here one whose only source is missing).
        for (const auto& d : c.documents) {
            const bool there = fs::exists(Doc(d));
            const std::vector<uint8_t> killed = there ? Bytes(d) : std::vector<uint8_t>{};
            (void)Tool({"list", d});
            EXPECT_EQ(there ? Bytes(d) : std::vector<uint8_t>{}, killed) << "list changed " << d;
            (void)TheNextWriter(d);
        }
        for (size_t i = 0; i < c.documents.size(); ++i) {
            const std::string& d = c.documents[i];
            if (!fs::exists(Doc(d))) {
                EXPECT_FALSE(c.existingDocument) << d << " is gone";
                continue;
            }
            const std::vector<uint8_t> now = Bytes(d);
            if (c.existingDocument && c.args[1] == "--force") {
                EXPECT_TRUE(now == old || now == complete[i]) << d << ": neither the old nor the new document";
                continue;
            }
            EXPECT_TRUE(StartsWith(now, old)) << d << " lost bytes it had";
            EXPECT_TRUE(IsWholeImagesOf(now, complete[i])) << d;
        }
        std::set<std::string> expected = Sources;
        expected.insert(c.documents.begin(), c.documents.end());
        EXPECT_EQ(Strays(expected), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DataSafetyCrash,
    ::testing::Values(CrashCase{"New", false, {"import", "-o", "doc.vdoc", "a.tif", "b.tif", "small.tif"}, {"doc.vdoc"}},
                      CrashCase{"Append", true, {"import", "--append", "-o", "doc.vdoc", "a.tif", "b.tif", "c.tif"},
                                {"doc.vdoc"}},
                      CrashCase{"Force", true, {"import", "--force", "-o", "doc.vdoc", "a.tif", "b.tif"}, {"doc.vdoc"}},
                      CrashCase{"Batch",
                                false,
                                {"import", "--jobs", "2", "--out-dir", "out", "a.tif", "b.tif", "c.tif", "small.tif"},
                                {"out/a.vdoc", "out/b.vdoc", "out/c.vdoc", "out/small.vdoc"}}),
    [](const auto& param) { return std::string(param.param.name); });

// What a killed writer left beside its document (its private copy, named
// .DOC.tiffimport- and six letters) goes when the next writer of DOC starts;
// names that only look alike, and another document's copy, stay.
TEST_F(DataSafety, TheNextWriterRemovesOnlyThePrivateCopiesOfItsDocument) {
    const std::vector<std::string> leftovers = {".doc.vdoc.tiffimport-Ab3xYz", ".doc.vdoc.tiffimport-000000"};
    const std::set<std::string> kept = {".doc.vdoc.tiffimport-Ab3xY", ".doc.vdoc.tiffimport-Ab3xYz7",
                                        ".other.vdoc.tiffimport-Ab3xYz", "doc.vdoc.tiffimport-Ab3xYz"};
    for (const auto& name : leftovers) WriteFile(Doc(name), {1, 2, 3});
    for (const auto& name : kept) WriteFile(Doc(name), {1, 2, 3});
    ASSERT_EQ(Tool({"import", "-o", "doc.vdoc", "small.tif"}).status, 0);
    std::set<std::string> expected = SourcesAnd({"doc.vdoc"});
    expected.insert(kept.begin(), kept.end());
    EXPECT_EQ(Strays(expected), std::vector<std::string>{});
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(Doc(name))) << name;
}

// Stopped while the first image is being appended, then killed: a reader
// reads the document up to its last complete image and changes nothing;
// the next writer cuts the partial image off and says so.  Unless the name
// has been given to another file since: the journal is then not that
// file's, and the writer refuses to touch either.
TEST_F(DataSafety, TheNextWriterRollsBackAnUnfinishedAppendAndSaysSo) {
    const std::vector<std::string> append = {"import", "--append", "-o", "doc.vdoc", "a.tif", "b.tif"};
    ASSERT_EQ(Tool({"import", "-o", "doc.vdoc", "small.tif"}).status, 0);
    const std::vector<uint8_t> old = Bytes("doc.vdoc");
    ASSERT_EQ(Tool(append).status, 0);
    const std::vector<uint8_t> complete = Bytes("doc.vdoc");
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "the document replaced after the crash" : "the same document");
        fs::remove(Doc("doc.vdoc"));
        WriteFile(Doc("doc.vdoc"), old);
        const StartedProgram run = Start(append);
        for (int i = 0; i < 50000 && fs::file_size(Doc("doc.vdoc")) == old.size(); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        SignalProgram(run, SIGSTOP);
        SignalProgram(run, SIGKILL);
        (void)FinishProgram(run);
        const std::vector<uint8_t> killed = Bytes("doc.vdoc");
        ASSERT_GT(killed.size(), old.size());
        // As docs/output-format.md gives it: the size before the append and
        // the document's device and file number.
        const auto journal = ReadFile(Doc("doc.vdoc.journal"));
        const std::string text(journal.begin(), journal.end());
        std::smatch line;
        ASSERT_TRUE(std::regex_match(text, line,
                                     std::regex("tiffimport rollback journal 2 size ([0-9]{20}) device [0-9]{20} "
                                                "file ([0-9]{20}) tail [0-9A-F]{8} crc [0-9A-F]{8}\n")))
            << text;
        EXPECT_EQ(std::stoull(line[1].str()), old.size());
        EXPECT_EQ(std::stoull(line[2].str()), InodeOf(Doc("doc.vdoc")));
        if (replaced) {  // the user keeps the crashed file and puts another in its place
            fs::rename(Doc("doc.vdoc"), Doc("kept.vdoc"));
            WriteFile(Doc("doc.vdoc"), killed);
        }

        const ProgramRun listed = Tool({"list", "doc.vdoc"});
        EXPECT_EQ(Bytes("doc.vdoc"), killed) << "a reader changed the document";
        EXPECT_TRUE(fs::exists(Doc("doc.vdoc.journal")));
        const ProgramRun written = TheNextWriter("doc.vdoc");
        const std::vector<uint8_t> now = Bytes("doc.vdoc");
        if (replaced) {
            EXPECT_NE(listed.err.find("doc.vdoc.journal was written for another file than doc.vdoc is now; nothing "
                                      "was changed; remove doc.vdoc.journal if doc.vdoc is as you want it"),
                      std::string::npos)
                << listed.err;
            EXPECT_EQ(written.status, 1);
            EXPECT_NE(written.err.find("doc.vdoc.journal was written for another file"), std::string::npos)
                << written.err;
            EXPECT_EQ(now, killed);
            fs::remove(Doc("doc.vdoc.journal"));
        } else {
            EXPECT_EQ(listed.status, 0) << listed.err;
            EXPECT_NE(listed.err.find("doc.vdoc ends in an unfinished append (doc.vdoc.journal): reading its first " +
                                      std::to_string(old.size())),
                      std::string::npos)
                << listed.err;
            EXPECT_TRUE(StartsWith(now, old));
            EXPECT_TRUE(IsWholeImagesOf(now, complete));
            EXPECT_NE(written.err.find("rolled back an unfinished append to doc.vdoc"), std::string::npos)
                << written.err;
        }
        EXPECT_EQ(Strays(SourcesAnd({"doc.vdoc", "kept.vdoc"})), std::vector<std::string>{});
    }
}

// ---- Writers take turns -------------------------------------------------

TEST_F(DataSafety, ConcurrentAppendersNeverDamageTheDocument) {
    constexpr int Writers = 4;
    for (const bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "with --wait" : "without --wait");
        fs::remove(Doc("doc.vdoc"));
        ASSERT_EQ(Tool({"import", "-o", "doc.vdoc", "small.tif"}).status, 0);
        std::vector<std::string> args = {"import", "--append", "-o", "doc.vdoc", "a.tif", "small.tif"};
        if (wait) args.insert(args.begin() + 1, {"--wait", "60"});
        std::vector<StartedProgram> runs;
        for (int w = 0; w < Writers; ++w) runs.push_back(Start(args));
        size_t succeeded = 0;
        for (const auto& run : runs) {
            const ProgramRun done = FinishProgram(run);
            if (done.status == 0) {
                ++succeeded;
                continue;
            }
            EXPECT_FALSE(wait) << done.err;
            EXPECT_EQ(done.status, 1);
            EXPECT_NE(done.err.find("doc.vdoc is locked by another process"), std::string::npos) << done.err;
        }
        if (wait) {
            EXPECT_EQ(succeeded, size_t{Writers});
        }
        EXPECT_GE(succeeded, 1u);
        const auto listed = Tool({"list", "doc.vdoc"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(ImageCount(Bytes("doc.vdoc")), 1 + 2 * succeeded);
        EXPECT_EQ(Strays(SourcesAnd({"doc.vdoc"})), std::vector<std::string>{});
    }
}

// ---- Interrupted ------------------------------------------------------------

struct InterruptCase {
    const char* name;
    int signal;
    bool batch;
    int times = 1;  // a second Ctrl-C changes nothing
};

void PrintTo(const InterruptCase& c, std::ostream* os) { PrintCase(c, os); }

class DataSafetyInterrupt : public DataSafety, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(DataSafetyInterrupt, StopsWithASummaryAndLeavesOnlyWholeImages) {
    const InterruptCase& c = GetParam();
    const std::vector<std::string> single = {"import", "--append", "-o", "doc.vdoc", "a.tif", "b.tif", "c.tif", "d.tif"};
    const std::vector<std::string> batch = {"import", "--jobs", "2", "--out-dir", "out",
                                            "a.tif",  "b.tif",  "c.tif", "d.tif"};
    const std::vector<std::string> documents =
        c.batch ? std::vector<std::string>{"out/a.vdoc", "out/b.vdoc", "out/c.vdoc", "out/d.vdoc"}
                : std::vector<std::string>{"doc.vdoc"};
    ASSERT_EQ(Tool({"import", "-o", "doc.vdoc", "small.tif"}).status, 0);
    ASSERT_EQ(Tool(c.batch ? batch : single).status, 0);
    std::vector<std::vector<uint8_t>> complete;
    for (const auto& d : documents) complete.push_back(Bytes(d));

    for (int round = 0; round < 4; ++round) {
        fs::remove_all(Doc("out"));
        fs::remove(Doc("doc.vdoc"));
        ASSERT_EQ(Tool({"import", "-o", "doc.vdoc", "small.tif"}).status, 0);
        const std::vector<uint8_t> old = Bytes("doc.vdoc");
        const StartedProgram run = Start(c.batch ? batch : single);
        // Signalled once the command holds a lock, and so catches signals.
        AwaitPath(c.batch ? Doc("out/a.vdoc.lock") : Doc("doc.vdoc.lock"));
        const int delay = std::uniform_int_distribution<int>(0, 40)(random_);
        SCOPED_TRACE("signalled " + std::to_string(delay) + " ms after it began importing");
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        for (int n = 0; n < c.times; ++n) {
            SignalProgram(run, c.signal);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        const ProgramRun done = FinishProgram(run);
        if (done.status != 0) {
            EXPECT_EQ(done.status, 128 + c.signal) << done.err;
            EXPECT_NE(done.err.find("interrupted"), std::string::npos) << done.err;
            EXPECT_NE(done.out.find(c.batch ? "documents to out" : "doc.vdoc"), std::string::npos) << done.out;
        }
        for (size_t i = 0; i < documents.size(); ++i) {
            if (!fs::exists(Doc(documents[i]))) continue;
            const auto now = Bytes(documents[i]);
            if (c.batch) {
                EXPECT_EQ(now, complete[i]) << documents[i];
                continue;
            }
            EXPECT_TRUE(StartsWith(now, old));
            EXPECT_TRUE(IsWholeImagesOf(now, complete[i]));
        }
        std::set<std::string> expected = SourcesAnd({"doc.vdoc"});
        expected.insert(documents.begin(), documents.end());
        EXPECT_EQ(Strays(expected), std::vector<std::string>{});
        EXPECT_EQ(HostTempFiles(), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, DataSafetyInterrupt,
                         ::testing::Values(InterruptCase{"SingleSigint", SIGINT, false},
                                           InterruptCase{"SingleSigintTwice", SIGINT, false, 2},
                                           InterruptCase{"SingleSigterm", SIGTERM, false},
                                           InterruptCase{"BatchSigint", SIGINT, true},
                                           InterruptCase{"BatchSigintTwice", SIGINT, true, 2},
                                           InterruptCase{"BatchSigterm", SIGTERM, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- Careless paths -------------------------------------------------------

struct CarelessCase {
    const char* name;
    std::function<void(DataSafety&)> setup;
    std::vector<std::string> args;
    const char* message;                 // part of stderr
    std::vector<std::string> unchanged;  // files the command must not touch
};

void PrintTo(const CarelessCase& c, std::ostream* os) { PrintCase(c, os); }

class DataSafetyCareless : public DataSafety, public ::testing::WithParamInterface<CarelessCase> {
public:
    int heldLock = -1;
    std::optional<rlimit> savedSizeLimit;
    void TearDown() override {
        if (heldLock >= 0) ::close(heldLock);
        if (savedSizeLimit) ::setrlimit(RLIMIT_FSIZE, &*savedSizeLimit);
    }
};

TEST_P(DataSafetyCareless, IsRefusedAndTouchesNothing) {
    const CarelessCase& c = GetParam();
    ASSERT_EQ(Tool({"import", "-o", "doc.vdoc", "small.tif"}).status, 0);
    if (c.setup) c.setup(*this);
    std::vector<std::vector<uint8_t>> before;
    for (const auto& name : c.unchanged) before.push_back(Bytes(name));
    const ProgramRun run = Tool(c.args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    for (size_t i = 0; i < c.unchanged.size(); ++i) EXPECT_EQ(Bytes(c.unchanged[i]), before[i]) << c.unchanged[i];
    EXPECT_EQ(HostTempFiles(), std::vector<std::string>{});
}

const auto Truncate = [](DataSafety& fixture) {
    auto bytes = ReadFile(fixture.Doc("doc.vdoc"));
    bytes.resize(bytes.size() - 5);
    WriteFile(fixture.Doc("doc.vdoc"), bytes);
};
const auto FlipAPixelByte = [](DataSafety& fixture) {
    auto bytes = ReadFile(fixture.Doc("doc.vdoc"));
    const auto doc = document::ParseDocument(bytes);
    bytes[doc.images.at(0).bands.at(0).offset + document::PixelRecordPrefixSize] ^= 0x01;
    WriteFile(fixture.Doc("doc.vdoc"), bytes);
};

INSTANTIATE_TEST_SUITE_P(
    Paths, DataSafetyCareless,
    ::testing::Values(
        CarelessCase{"OutputIsTheInput", nullptr, {"import", "--force", "-o", "small.tif", "small.tif"},
                     "small.tif is the same file as the input small.tif", {"small.tif"}},
        CarelessCase{"OutputIsAHardLinkOfTheInput",
                     [](DataSafety& fixture) { fs::create_hard_link(fixture.Doc("small.tif"), fixture.Doc("link.vdoc")); },
                     {"import", "--force", "-o", "link.vdoc", "small.tif"},
                     "link.vdoc is the same file as the input small.tif",
                     {"small.tif"}},
        CarelessCase{"OutputIsAFifo", [](DataSafety& fixture) { ASSERT_EQ(::mkfifo(fixture.Doc("fifo.vdoc").c_str(), 0600), 0); },
                     {"import", "--force", "-o", "fifo.vdoc", "small.tif"}, "fifo.vdoc is a FIFO", {}},
        CarelessCase{"AppendToAFifo", [](DataSafety& fixture) { ASSERT_EQ(::mkfifo(fixture.Doc("fifo.vdoc").c_str(), 0600), 0); },
                     {"import", "--append", "-o", "fifo.vdoc", "small.tif"}, "fifo.vdoc is a FIFO", {}},
        CarelessCase{"OutputIsADevice", nullptr, {"import", "--force", "-o", "/dev/null", "small.tif"},
                     "/dev/null is a device", {}},
        CarelessCase{"ForceOverASymbolicLink",
                     [](DataSafety& fixture) { fs::create_symlink(fixture.Doc("doc.vdoc"), fixture.Doc("link.vdoc")); },
                     {"import", "--force", "-o", "link.vdoc", "small.tif"},
                     "link.vdoc is a symbolic link to", {"doc.vdoc"}},
        CarelessCase{"OutputIsAFolder", [](DataSafety& fixture) { fs::create_directory(fixture.Doc("folder.vdoc")); },
                     {"import", "--force", "-o", "folder.vdoc", "small.tif"}, "folder.vdoc is a folder", {}},
        CarelessCase{"OutputFolderMissing", nullptr, {"import", "-o", "nodir/x.vdoc", "small.tif"},
                     "cannot create nodir/x.vdoc: no such directory", {}},
        CarelessCase{"TemporaryFolderMissing", [](DataSafety&) { SetEnvironment("TMPDIR", "/nonexistent"); },
                     {"import", "--append", "-o", "doc.vdoc", "a.tif"},
                     "cannot create a temporary file in /nonexistent (TMPDIR): no such directory", {"doc.vdoc"}},
        CarelessCase{"FileSizeLimit",
                     [](DataSafety& fixture) {
                         // Inherited by the program, as `ulimit -f` is; the
                         // page's image passes it.
                         auto& self = static_cast<DataSafetyCareless&>(fixture);
                         self.savedSizeLimit.emplace();
                         ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &*self.savedSizeLimit), 0);
                         rlimit lower = *self.savedSizeLimit;
                         lower.rlim_cur = 100000;
                         ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lower), 0);
                     },
                     {"import", "--append", "-o", "doc.vdoc", "a.tif"},
                     "cannot write doc.vdoc or the temporary file in", {"doc.vdoc"}},
        CarelessCase{"AppendToATruncatedDocument", Truncate, {"import", "--append", "-o", "doc.vdoc", "small.tif"},
                     "doc.vdoc is damaged", {"doc.vdoc"}},
        CarelessCase{"AppendToADocumentWithADamagedBand", FlipAPixelByte,
                     {"import", "--append", "-o", "doc.vdoc", "small.tif"}, "doc.vdoc is damaged", {"doc.vdoc"}},
        CarelessCase{"SecondWriter",
                     [](DataSafety& fixture) {
                         auto& self = static_cast<DataSafetyCareless&>(fixture);
                         self.heldLock = ::open(fixture.Doc("doc.vdoc.lock").c_str(), O_RDWR | O_CREAT, 0600);
                         ASSERT_EQ(::flock(self.heldLock, LOCK_EX), 0);
                     },
                     {"import", "--append", "--wait", "1", "-o", "doc.vdoc", "small.tif"},
                     "doc.vdoc is still locked by another process after 1 second", {"doc.vdoc"}},
        CarelessCase{"RenderOverItsDocument", nullptr, {"render", "--force", "-o", "doc.vdoc", "doc.vdoc"},
                     "doc.vdoc is the same file as the input doc.vdoc", {"doc.vdoc"}},
        CarelessCase{"RenderOverAnExistingFile", [](DataSafety& fixture) { WriteFile(fixture.Doc("old.png"), {1, 2, 3}); },
                     {"render", "-o", "old.png", "doc.vdoc"}, "old.png already exists; use --force", {"old.png"}},
        CarelessCase{"RenderToADevice", nullptr, {"render", "--force", "-o", "/dev/null", "doc.vdoc"},
                     "/dev/null is a device", {}}),
    [](const auto& param) { return std::string(param.param.name); });

// A name planted while the page is decoded (a symbolic link to someone
// else's file) is neither written through nor replaced.
TEST_F(DataSafety, ALinkPlantedDuringTheImportIsNotWrittenThrough) {
    WriteFile(Doc("victim"), {'k', 'e', 'e', 'p'});
    const StartedProgram run = Start({"import", "-o", "doc.vdoc", "a.tif", "b.tif", "c.tif"});
    // Past its check that doc.vdoc does not exist: it is writing the new
    // document beside it.
    auto writingBeside = [&] {
        for (const auto& entry : fs::directory_iterator(Docs()))
            if (entry.path().filename().string().rfind(".doc.vdoc.", 0) == 0) return true;
        return false;
    };
    for (int i = 0; i < 10000 && !writingBeside(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(200));
    fs::create_symlink(Doc("victim"), Doc("doc.vdoc"));
    const ProgramRun done = FinishProgram(run);
    EXPECT_EQ(done.status, 1);
    EXPECT_NE(done.err.find("cannot create doc.vdoc"), std::string::npos) << done.err;
    EXPECT_EQ(Bytes("victim"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(fs::is_symlink(Doc("doc.vdoc")));
    EXPECT_EQ(Strays(SourcesAnd({"victim", "doc.vdoc"})), std::vector<std::string>{});
}

// The same while appending: the document moved away and a link put in its
// place after the first image.  The rest goes nowhere, the first stays in
// the document, and the linked file is untouched.
TEST_F(DataSafety, ALinkPlantedDuringAnAppendIsNotWrittenThrough) {
    WriteFile(Doc("victim"), {'k', 'e', 'e', 'p'});
    ASSERT_EQ(Tool({"import", "-o", "doc.vdoc", "small.tif"}).status, 0);
    const auto old = Bytes("doc.vdoc");
    const StartedProgram run = Start({"import", "--append", "-o", "doc.vdoc", "a.tif", "b.tif", "c.tif", "d.tif"});
    for (int i = 0; i < 50000 && fs::file_size(Doc("doc.vdoc")) == old.size(); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    fs::rename(Doc("doc.vdoc"), Doc("moved.vdoc"));
    fs::create_symlink(Doc("victim"), Doc("doc.vdoc"));
    const ProgramRun done = FinishProgram(run);
    EXPECT_EQ(done.status, 1) << done.err;
    EXPECT_NE(done.err.find("doc.vdoc was replaced by another file while it was being written"), std::string::npos)
        << done.err;
    EXPECT_EQ(Bytes("victim"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(StartsWith(Bytes("moved.vdoc"), old));
    EXPECT_GE(ImageCount(Bytes("moved.vdoc")), 2u);
}

TEST_F(DataSafety, RenderReplacesAnExistingFileOnlyWithForce) {
    ASSERT_EQ(Tool({"import", "-o", "doc.vdoc", "small.tif"}).status, 0);
    WriteFile(Doc("old.png"), {1, 2, 3});
    EXPECT_EQ(Tool({"render", "--force", "-o", "old.png", "doc.vdoc"}).status, 0);
    EXPECT_NE(Bytes("old.png"), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
