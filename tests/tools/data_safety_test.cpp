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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "tests/tools/run_program.h"
#include "tools/document/crc32.h"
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
        UseFilterModule(TIFFIMPORT_BUILT_MODULE);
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
    // the names expected there, nor the record of the sound end that an
    // append leaves beside an expected document.
    std::vector<std::string> Strays(const std::set<std::string>& expected) const {
        std::set<std::string> allowed = expected;
        for (const auto& name : expected) {
            const fs::path path(name);
            allowed.insert((path.parent_path() / ("." + path.filename().string() + ".tiffimport-sound")).string());
        }
        std::vector<std::string> strays;
        for (const auto& entry : fs::recursive_directory_iterator(Docs())) {
            const std::string name = entry.path().lexically_relative(Docs()).string();
            // RunProgram's captures of the runs that wait for the program.
            if (name == ".stdout" || name == ".stderr") continue;
            if (!entry.is_directory() && allowed.count(name) == 0) strays.push_back(name);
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
        if (c.existingDocument) { ASSERT_EQ(Tool({"import", "-o", "doc.vdoc", "small.tif"}).status, 0); }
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
        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(0, took.count())(random_));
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
    ::testing::Values(
        CrashCase{"New", false, {"import", "-o", "doc.vdoc", "a.tif", "b.tif", "small.tif"}, {"doc.vdoc"}},
        CrashCase{"Append", true, {"import", "--append", "-o", "doc.vdoc", "a.tif", "b.tif", "c.tif"}, {"doc.vdoc"}},
        CrashCase{"Force", true, {"import", "--force", "-o", "doc.vdoc", "a.tif", "b.tif"}, {"doc.vdoc"}},
        CrashCase{"Batch",
                  false,
                  {"import", "--jobs", "2", "--out-dir", "out", "a.tif", "b.tif", "c.tif", "small.tif"},
                  {"out/a.vdoc", "out/b.vdoc", "out/c.vdoc", "out/small.vdoc"}}),
    [](const auto& param) { return std::string(param.param.name); });

// A batch of more sources than one group makes durable at once: its
// arguments, and the documents it writes when left alone, by name.
class DataSafetyLargeBatch : public DataSafety {
protected:
    void SetUp() override {
        DataSafety::SetUp();
        for (int i = 0; i < 150; ++i) {
            const std::string name = "s" + std::to_string(i) + ".tif";
            fs::copy_file(Doc("small.tif"), Doc(name));
            args_.push_back(name);
            sources_.insert(name);
        }
        const auto began = std::chrono::steady_clock::now();
        ASSERT_EQ(Tool(args_).status, 0);
        took_ = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
        for (const auto& entry : fs::directory_iterator(Doc("out")))
            complete_[entry.path().filename().string()] = ReadFile(entry.path().string());
        ASSERT_EQ(complete_.size(), 150u);
    }

    // Starts the batch again after a random part of the time it took.
    StartedProgram StartAndWait() {
        fs::remove_all(Doc("out"));
        fs::remove(Doc("report.jsonl"));
        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(0, took_.count())(random_));
        const StartedProgram run = Start(args_);
        std::this_thread::sleep_for(delay);
        return run;
    }

    // Each document in the folder is whole; returns their names.
    std::set<std::string> WholeDocuments() {
        std::set<std::string> found;
        std::error_code noFolder;
        for (const auto& entry : fs::directory_iterator(Doc("out"), noFolder)) {
            const std::string name = entry.path().filename().string();
            if (complete_.count(name) == 0) continue;
            EXPECT_EQ(ReadFile(entry.path().string()), complete_[name]) << name;
            found.insert(name);
        }
        return found;
    }

    // The documents the report says were imported.
    std::set<std::string> SaidImported() const {
        const std::regex imported(R"re("document":"out/([^"]+)".*"status":"imported")re");
        std::set<std::string> said;
        std::string line;
        std::ifstream report(Doc("report.jsonl"));
        for (std::smatch match; std::getline(report, line);)
            if (std::regex_search(line, match, imported)) said.insert(match[1].str());
        return said;
    }

    std::vector<std::string> args_ = {"import", "--jobs", "3", "--report", "report.jsonl", "--out-dir", "out"};
    std::set<std::string> sources_;
    std::chrono::microseconds took_{};
    std::map<std::string, std::vector<uint8_t>> complete_;
};

// Killed at any point: each name holds the whole document or is absent, and
// each document the report says was imported is in place (a line is written
// only once its document is).
TEST_F(DataSafetyLargeBatch, KilledItSaysOnlyWholeDocumentsInPlace) {
    for (int k = 0; k < 8; ++k) {
        const StartedProgram run = StartAndWait();
        (void)KillProgram(run);
        const std::set<std::string> there = WholeDocuments();
        for (const std::string& said : SaidImported()) EXPECT_EQ(there.count(said), 1u) << said << " was said";
    }
}

// Interrupted at any point: what was complete is put in place and said,
// the rest removed, so the documents in the folder are exactly those said.
TEST_F(DataSafetyLargeBatch, InterruptedItSaysEachDocumentItLeaves) {
    for (int k = 0; k < 4; ++k) {
        const StartedProgram run = StartAndWait();
        SignalProgram(run, SIGINT);
        const ProgramRun done = FinishProgram(run);
        EXPECT_TRUE(done.status == 0 || done.status == 128 + SIGINT) << done.status << done.err;
        EXPECT_EQ(WholeDocuments(), SaidImported());
        std::set<std::string> expected = SourcesAnd({"report.jsonl"});
        expected.insert(sources_.begin(), sources_.end());
        for (const std::string& name : WholeDocuments()) expected.insert("out/" + name);
        EXPECT_EQ(Strays(expected), std::vector<std::string>{});
    }
}

// What a killed writer left beside its document (its private copy, named
// .DOC.tiffimport- and six letters, and its lock file DOC.lock) goes when
// the next writer of DOC starts; names that only look alike, and another
// document's copy, stay.
TEST_F(DataSafety, TheNextWriterRemovesOnlyThePrivateCopiesOfItsDocument) {
    const std::vector<std::string> leftovers = {".doc.vdoc.tiffimport-Ab3xYz", ".doc.vdoc.tiffimport-000000",
                                                "doc.vdoc.lock"};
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
        // As docs/output-format.md gives it: the size at the last commit
        // (before the append, or after a.tif on a busy machine) and the
        // document's device and file number.
        const auto journal = ReadFile(Doc("doc.vdoc.journal"));
        const std::string text(journal.begin(), journal.end());
        std::smatch line;
        ASSERT_TRUE(std::regex_match(text, line,
                                     std::regex("tiffimport rollback journal 2 size ([0-9]{20}) device [0-9]{20} "
                                                "file ([0-9]{20}) tail [0-9A-F]{8} crc [0-9A-F]{8}\n")))
            << text;
        const uint64_t committed = std::stoull(line[1].str());
        ASSERT_GE(committed, old.size());
        ASSERT_LE(committed, killed.size());
        EXPECT_TRUE(IsWholeImagesOf(std::vector<uint8_t>(killed.begin(), killed.begin() + static_cast<long>(committed)),
                                    complete));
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
        } else if (committed < killed.size()) {  // killed inside an image, as good as always
            EXPECT_EQ(listed.status, 0) << listed.err;
            EXPECT_NE(listed.err.find("doc.vdoc ends in an unfinished append (doc.vdoc.journal): reading its first " +
                                      std::to_string(committed) + " of " + std::to_string(killed.size())),
                      std::string::npos)
                << listed.err;
            EXPECT_EQ(now.size(), committed);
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
        if (wait) { EXPECT_EQ(succeeded, size_t{Writers}); }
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
    const std::vector<std::string> single = {"import", "--append", "-o",    "doc.vdoc",
                                             "a.tif",  "b.tif",    "c.tif", "d.tif"};
    const std::vector<std::string> batch = {"import", "--jobs", "2",     "--out-dir", "out",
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
    bytes[doc.images.at(0).bands.at(0).offset + PixelRecordPrefixSize] ^= 0x01;
    WriteFile(fixture.Doc("doc.vdoc"), bytes);
};

INSTANTIATE_TEST_SUITE_P(
    Paths, DataSafetyCareless,
    ::testing::Values(
        CarelessCase{"OutputIsTheInput",
                     nullptr,
                     {"import", "--force", "-o", "small.tif", "small.tif"},
                     "small.tif is the same file as the input small.tif",
                     {"small.tif"}},
        CarelessCase{
            "OutputIsAHardLinkOfTheInput",
            [](DataSafety& fixture) { fs::create_hard_link(fixture.Doc("small.tif"), fixture.Doc("link.vdoc")); },
            {"import", "--force", "-o", "link.vdoc", "small.tif"},
            "link.vdoc is the same file as the input small.tif",
            {"small.tif"}},
        CarelessCase{"OutputIsAFifo",
                     [](DataSafety& fixture) { ASSERT_EQ(::mkfifo(fixture.Doc("fifo.vdoc").c_str(), 0600), 0); },
                     {"import", "--force", "-o", "fifo.vdoc", "small.tif"},
                     "fifo.vdoc is a FIFO",
                     {}},
        CarelessCase{"AppendToAFifo",
                     [](DataSafety& fixture) { ASSERT_EQ(::mkfifo(fixture.Doc("fifo.vdoc").c_str(), 0600), 0); },
                     {"import", "--append", "-o", "fifo.vdoc", "small.tif"},
                     "fifo.vdoc is a FIFO",
                     {}},
        CarelessCase{"OutputIsADevice",
                     nullptr,
                     {"import", "--force", "-o", "/dev/null", "small.tif"},
                     "/dev/null is a device",
                     {}},
        CarelessCase{"ForceOverASymbolicLink",
                     [](DataSafety& fixture) { fs::create_symlink(fixture.Doc("doc.vdoc"), fixture.Doc("link.vdoc")); },
                     {"import", "--force", "-o", "link.vdoc", "small.tif"},
                     "link.vdoc is a symbolic link to",
                     {"doc.vdoc"}},
        CarelessCase{"OutputIsAFolder",
                     [](DataSafety& fixture) { fs::create_directory(fixture.Doc("folder.vdoc")); },
                     {"import", "--force", "-o", "folder.vdoc", "small.tif"},
                     "folder.vdoc is a folder",
                     {}},
        CarelessCase{"OutputFolderMissing",
                     nullptr,
                     {"import", "-o", "nodir/x.vdoc", "small.tif"},
                     "cannot create nodir/x.vdoc: no such directory",
                     {}},
        CarelessCase{"TemporaryFolderMissing",
                     [](DataSafety&) { SetEnvironment("TMPDIR", "/nonexistent"); },
                     {"import", "--append", "-o", "doc.vdoc", "a.tif"},
                     "cannot create a temporary file in /nonexistent (TMPDIR): no such directory",
                     {"doc.vdoc"}},
        // A chosen page is named "a.tif page 1", which is no file to read:
        // the source is still the one found readable.
        CarelessCase{"TemporaryFolderMissingForAChosenPage",
                     [](DataSafety&) { SetEnvironment("TMPDIR", "/nonexistent"); },
                     {"import", "--append", "--pages", "1", "-o", "doc.vdoc", "a.tif"},
                     "cannot create a temporary file in /nonexistent (TMPDIR): no such directory",
                     {"doc.vdoc"}},
        CarelessCase{"TemporaryFolderMissingForAChosenPageOfABatch",
                     [](DataSafety&) { SetEnvironment("TMPDIR", "/nonexistent"); },
                     {"import", "--pages", "1", "--out-dir", "out", "a.tif"},
                     "cannot create a temporary file in /nonexistent (TMPDIR): no such directory",
                     {"doc.vdoc"}},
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
                     "cannot write doc.vdoc or the temporary file in",
                     {"doc.vdoc"}},
        CarelessCase{"AppendToATruncatedDocument",
                     Truncate,
                     {"import", "--append", "-o", "doc.vdoc", "small.tif"},
                     "doc.vdoc is damaged",
                     {"doc.vdoc"}},
        CarelessCase{"AppendToADocumentWithADamagedBand",
                     FlipAPixelByte,
                     {"import", "--append", "-o", "doc.vdoc", "small.tif"},
                     "doc.vdoc is damaged",
                     {"doc.vdoc"}},
        CarelessCase{"SecondWriter",
                     [](DataSafety& fixture) {
                         auto& self = static_cast<DataSafetyCareless&>(fixture);
                         self.heldLock = ::open(fixture.Doc("doc.vdoc.lock").c_str(), O_RDWR | O_CREAT, 0600);
                         ASSERT_EQ(::flock(self.heldLock, LOCK_EX), 0);
                     },
                     {"import", "--append", "--wait", "1", "-o", "doc.vdoc", "small.tif"},
                     "doc.vdoc is still locked by another process after 1 second",
                     {"doc.vdoc"}},
        CarelessCase{"RenderOverItsDocument",
                     nullptr,
                     {"render", "--force", "-o", "doc.vdoc", "doc.vdoc"},
                     "doc.vdoc is the same file as the input doc.vdoc",
                     {"doc.vdoc"}},
        CarelessCase{"RenderOverAnExistingFile",
                     [](DataSafety& fixture) {
                         WriteFile(fixture.Doc("old.png"), {1, 2, 3});
                     },
                     {"render", "-o", "old.png", "doc.vdoc"},
                     "old.png already exists; use --force",
                     {"old.png"}},
        CarelessCase{"RenderToADevice",
                     nullptr,
                     {"render", "--force", "-o", "/dev/null", "doc.vdoc"},
                     "/dev/null is a device",
                     {}}),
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

// Opens the FIFO for writing once the command reads it (the command then
// waits there, at a known point), runs meanwhile, then sends it bytes.
void FeedFifoWhenRead(const std::string& fifo, const std::vector<uint8_t>& bytes,
                      const std::function<void()>& meanwhile) {
    int fd = -1;
    for (int i = 0; i < 20000 && fd < 0; ++i) {
        fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(fd, 0) << "the command never read " << fifo;
    meanwhile();
    ASSERT_EQ(::fcntl(fd, F_SETFL, 0), 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// The same while appending: the append waits on a FIFO source after its
// first image is in; meanwhile the document is moved away and a link put in
// its place.  The waiting image goes into the file the command holds (the
// moved document), never through the link; the run then stops.
TEST_F(DataSafety, ALinkPlantedDuringAnAppendIsNotWrittenThrough) {
    WriteFile(Doc("victim"), {'k', 'e', 'e', 'p'});
    ASSERT_EQ(Tool({"import", "-o", "doc.vdoc", "small.tif"}).status, 0);
    const auto old = Bytes("doc.vdoc");
    ASSERT_EQ(::mkfifo(Doc("pipe.tif").c_str(), 0600), 0);
    const StartedProgram run = Start({"import", "--append", "-o", "doc.vdoc", "a.tif", "pipe.tif", "c.tif"});
    FeedFifoWhenRead(Doc("pipe.tif"), SmallRgbTiff(), [&] {
        fs::rename(Doc("doc.vdoc"), Doc("moved.vdoc"));
        fs::create_symlink(Doc("victim"), Doc("doc.vdoc"));
    });
    const ProgramRun done = FinishProgramWithin(run, 60);
    EXPECT_EQ(done.status, 1) << done.err;
    EXPECT_NE(done.err.find("doc.vdoc was replaced by another file while it was being written"), std::string::npos)
        << done.err;
    EXPECT_EQ(done.err.find("/proc/self/fd"), std::string::npos) << done.err;
    EXPECT_EQ(Bytes("victim"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(StartsWith(Bytes("moved.vdoc"), old));
    EXPECT_EQ(ImageCount(Bytes("moved.vdoc")), 3u);
}

TEST_F(DataSafety, RenderReplacesAnExistingFileOnlyWithForce) {
    ASSERT_EQ(Tool({"import", "-o", "doc.vdoc", "small.tif"}).status, 0);
    WriteFile(Doc("old.png"), {1, 2, 3});
    EXPECT_EQ(Tool({"render", "--force", "-o", "old.png", "doc.vdoc"}).status, 0);
    EXPECT_NE(Bytes("old.png"), (std::vector<uint8_t>{1, 2, 3}));
}

// ---- Found on disk: evidence, never orders ----------------------------------

// A journal line as docs/output-format.md gives it: the fields, then the
// CRC-32 of the text before " crc".
std::string JournalLine(const std::string& body) {
    const uint32_t crc = document::Crc32(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
    char text[16];
    std::snprintf(text, sizeof text, " crc %08X\n", static_cast<unsigned>(crc));
    return body + text;
}

std::string Digits(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%020llu", static_cast<unsigned long long>(value));
    return text;
}

struct FileId {
    uint64_t device = 0, inode = 0;
};

FileId IdOf(const std::string& path) {
    struct stat st {};
    (void)::stat(path.c_str(), &st);
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// The CRC-32 of the (up to) 64 KiB before size.
uint32_t TailCrc(const std::vector<uint8_t>& bytes, uint64_t size) {
    const uint64_t from = size > 65536 ? size - 65536 : 0;
    return document::Crc32(std::span(bytes.data() + from, static_cast<size_t>(size - from)));
}

std::string JournalOf(uint64_t size, FileId id, uint32_t tail) {
    char hex[12];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(tail));
    return JournalLine("tiffimport rollback journal 2 size " + Digits(size) + " device " + Digits(id.device) +
                       " file " + Digits(id.inode) + " tail " + hex);
}

std::string OldJournalOf(uint64_t size, FileId id) {
    return JournalLine("tiffimport rollback journal 1 size " + Digits(size) + " file " + Digits(id.inode));
}

class DataSafetyLeftover;

struct LeftoverCase {
    const char* name;
    std::function<void(DataSafetyLeftover&)> plant;
    const char* leftover;  // the name a refusal names
    bool own;              // the journal is the document's own: writers roll back
};

void PrintTo(const LeftoverCase& c, std::ostream* os) { PrintCase(c, os); }

struct Command {
    const char* name;
    std::vector<std::string> args;
    bool writes;
};

const std::vector<Command> EveryDocumentCommand = {
    {"list", {"list", "doc.vdoc"}, false},
    {"render", {"render", "-o", "out.png", "doc.vdoc"}, false},
    {"repair", {"repair", "-o", "fixed.vdoc", "doc.vdoc"}, false},
    {"append", {"import", "--append", "-o", "doc.vdoc", "small.tif"}, true},
    {"force", {"import", "--force", "-o", "doc.vdoc", "small.tif"}, true},
    {"batch", {"import", "--force", "--out-dir", ".", "doc.tif"}, true},
};

// What a crashed append leaves, made byte by byte: a document of two whole
// images with half of a third after them, and the journal naming the end
// of the second.  Each case then plants or changes something.
class DataSafetyLeftover : public DataSafety, public ::testing::WithParamInterface<LeftoverCase> {
public:
    using DataSafety::Bytes;
    using DataSafety::Tool;
    // doc.vdoc as the crash left it.
    void Crash() {
        WriteFile(Doc("doc.vdoc"), crashed_);
        id_ = IdOf(Doc("doc.vdoc"));
    }
    void CrashAndPlant(const std::function<std::string(const DataSafetyLeftover&)>& line) {
        Crash();
        const std::string text = line(*this);
        WriteFile(Doc("doc.vdoc.journal"), std::vector<uint8_t>(text.begin(), text.end()));
    }
    // In place: the same file with other bytes, as cp over it makes it.
    void Replace(const std::vector<uint8_t>& bytes) {
        const FileId id = IdOf(Doc("doc.vdoc"));
        WriteFile(Doc("doc.vdoc"), bytes);
        EXPECT_EQ(IdOf(Doc("doc.vdoc")).inode, id.inode);
    }
    uint64_t WholeSize() const { return whole_.size(); }
    uint64_t CrashedSize() const { return crashed_.size(); }
    const std::vector<uint8_t>& Crashed() const { return crashed_; }
    const std::vector<uint8_t>& Whole() const { return whole_; }
    FileId Id() const { return id_; }

protected:
    void SetUp() override {
        DataSafety::SetUp();
        ASSERT_EQ(Tool({"import", "-o", "whole.vdoc", "small.tif", "small.tif"}).status, 0);
        ASSERT_EQ(Tool({"import", "-o", "three.vdoc", "small.tif", "small.tif", "small.tif"}).status, 0);
        whole_ = Bytes("whole.vdoc");
        const auto three = Bytes("three.vdoc");
        crashed_.assign(three.begin(),
                        three.begin() + static_cast<long>(whole_.size() + (three.size() - whole_.size()) / 2));
        fs::remove(Doc("three.vdoc"));
        fs::remove(Doc("whole.vdoc"));
        fs::copy_file(Doc("small.tif"), Doc("doc.tif"));
        WriteFile(Doc("victim"), {'k', 'e', 'e', 'p'});
    }

private:
    std::vector<uint8_t> whole_, crashed_;
    FileId id_;
};

// Every command on a document with something found beside it: nothing
// hangs, a reader changes nothing, and a writer changes the document only
// when the journal is its own; what it refuses it names.
TEST_P(DataSafetyLeftover, OnlyTheDocumentsOwnJournalChangesIt) {
    const LeftoverCase& c = GetParam();
    for (const Command& command : EveryDocumentCommand) {
        SCOPED_TRACE(command.name);
        for (const char* name : {"doc.vdoc", "doc.vdoc.journal", "doc.vdoc.lock", "out.png", "fixed.vdoc"}) {
            std::error_code ec;
            fs::remove_all(Doc(name), ec);
        }
        c.plant(*this);
        const std::vector<uint8_t> before = Bytes("doc.vdoc");
        const ProgramRun run = FinishProgramWithin(Start(command.args), 20);
        ASSERT_NE(run.status, -1) << "hung";
        EXPECT_EQ(Bytes("victim"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
        if (c.own && command.writes) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.err.find("rolled back an unfinished append to"), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(fs::symlink_status(Doc("doc.vdoc.journal"))));
            continue;
        }
        EXPECT_EQ(Bytes("doc.vdoc"), before) << "changed by " << run.err;
        EXPECT_TRUE(fs::exists(fs::symlink_status(Doc(c.leftover)))) << c.leftover << " was removed";
        if (c.own) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.err.find("doc.vdoc ends in an unfinished append (doc.vdoc.journal): reading its first " +
                                   std::to_string(WholeSize()) + " of"),
                      std::string::npos)
                << run.err;
        } else if (command.writes) {
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find(c.leftover), std::string::npos) << run.err;
        } else if (std::string(c.leftover).find("journal") != std::string::npos) {
            EXPECT_NE(run.err.find(std::string(c.leftover) + " "), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("nothing was changed"), std::string::npos) << run.err;
        }
    }
}

using Fixture = DataSafetyLeftover;

// The journal a crash left, and forged or stale ones beside it.
std::string Own(const Fixture& f) { return JournalOf(f.WholeSize(), f.Id(), TailCrc(f.Crashed(), f.WholeSize())); }
std::string Naming(const Fixture& f, uint64_t size) {
    return JournalOf(size, f.Id(), TailCrc(f.Crashed(), std::min<uint64_t>(size, f.CrashedSize())));
}
uint64_t FirstImageEnd(const Fixture& f) { return document::ParseDocument(f.Whole()).images.at(0).end; }

void Link(const std::string& target, const std::string& link) { fs::create_symlink(target, link); }

INSTANTIATE_TEST_SUITE_P(
    Found, DataSafetyLeftover,
    ::testing::Values(
        LeftoverCase{"OwnJournal", [](Fixture& f) { f.CrashAndPlant(Own); }, "doc.vdoc.journal", true},
        LeftoverCase{
            "OwnJournalOfAnEarlierRelease",
            [](Fixture& f) { f.CrashAndPlant([](const Fixture& g) { return OldJournalOf(g.WholeSize(), g.Id()); }); },
            "doc.vdoc.journal", true},
        LeftoverCase{"JournalNamingZero",
                     [](Fixture& f) { f.CrashAndPlant([](const Fixture& g) { return Naming(g, 0); }); },
                     "doc.vdoc.journal", false},
        LeftoverCase{"JournalNamingTwo",
                     [](Fixture& f) { f.CrashAndPlant([](const Fixture& g) { return Naming(g, 2); }); },
                     "doc.vdoc.journal", false},
        LeftoverCase{
            "JournalNamingTheMiddleOfAnImage",
            [](Fixture& f) { f.CrashAndPlant([](const Fixture& g) { return Naming(g, FirstImageEnd(g) + 8); }); },
            "doc.vdoc.journal", false},
        LeftoverCase{"JournalOfAnEarlierReleaseNamingTheMiddleOfAnImage",
                     [](Fixture& f) {
                         f.CrashAndPlant([](const Fixture& g) { return OldJournalOf(FirstImageEnd(g) + 8, g.Id()); });
                     },
                     "doc.vdoc.journal", false},
        LeftoverCase{
            "JournalNamingBeyondTheEnd",
            [](Fixture& f) { f.CrashAndPlant([](const Fixture& g) { return Naming(g, g.CrashedSize() + 4096); }); },
            "doc.vdoc.journal", false},
        LeftoverCase{"JournalOfAnotherFile",
                     [](Fixture& f) {
                         f.CrashAndPlant([](const Fixture& g) {
                             return JournalOf(g.WholeSize(), {g.Id().device, g.Id().inode + 1},
                                              TailCrc(g.Crashed(), g.WholeSize()));
                         });
                     },
                     "doc.vdoc.journal", false},
        LeftoverCase{"JournalOfAnotherDevice",
                     [](Fixture& f) {
                         f.CrashAndPlant([](const Fixture& g) {
                             return JournalOf(g.WholeSize(), {g.Id().device + 1, g.Id().inode},
                                              TailCrc(g.Crashed(), g.WholeSize()));
                         });
                     },
                     "doc.vdoc.journal", false},
        // cp backup.vdoc doc.vdoc after the crash: the same file, other bytes.
        LeftoverCase{"ABackupOfAnotherDocumentRestoredOverIt",
                     [](Fixture& f) {
                         f.CrashAndPlant(Own);
                         ASSERT_EQ(f.Tool({"import", "--force", "-o", "other.vdoc", "a.tif", "small.tif"}).status, 0);
                         f.Replace(f.Bytes("other.vdoc"));
                     },
                     "doc.vdoc.journal", false},
        LeftoverCase{"ALaterBackupRestoredOverIt",
                     [](Fixture& f) {
                         f.CrashAndPlant(Own);
                         ASSERT_EQ(f.Tool({"import", "--force", "-o", "later.vdoc", "small.tif", "small.tif",
                                           "small.tif", "small.tif"})
                                       .status,
                                   0);
                         f.Replace(f.Bytes("later.vdoc"));
                     },
                     "doc.vdoc.journal", false},
        LeftoverCase{"FifoAtTheJournal",
                     [](Fixture& f) {
                         f.Crash();
                         ASSERT_EQ(::mkfifo(f.Doc("doc.vdoc.journal").c_str(), 0600), 0);
                     },
                     "doc.vdoc.journal", false},
        LeftoverCase{"LinkAtTheJournal",
                     [](Fixture& f) {
                         f.Crash();
                         Link(f.Doc("victim"), f.Doc("doc.vdoc.journal"));
                     },
                     "doc.vdoc.journal", false},
        LeftoverCase{"DeviceAtTheJournal",
                     [](Fixture& f) {
                         f.Crash();
                         Link("/dev/zero", f.Doc("doc.vdoc.journal"));
                     },
                     "doc.vdoc.journal", false},
        LeftoverCase{"FolderAtTheJournal",
                     [](Fixture& f) {
                         f.Crash();
                         fs::create_directory(f.Doc("doc.vdoc.journal"));
                     },
                     "doc.vdoc.journal", false},
        LeftoverCase{"FifoAtTheLock",
                     [](Fixture& f) {
                         f.Crash();
                         f.Replace(f.Whole());
                         ASSERT_EQ(::mkfifo(f.Doc("doc.vdoc.lock").c_str(), 0600), 0);
                     },
                     "doc.vdoc.lock", false},
        LeftoverCase{"LinkAtTheLock",
                     [](Fixture& f) {
                         f.Crash();
                         f.Replace(f.Whole());
                         Link(f.Doc("victim"), f.Doc("doc.vdoc.lock"));
                     },
                     "doc.vdoc.lock", false},
        LeftoverCase{"DeviceAtTheLock",
                     [](Fixture& f) {
                         f.Crash();
                         f.Replace(f.Whole());
                         Link("/dev/zero", f.Doc("doc.vdoc.lock"));
                     },
                     "doc.vdoc.lock", false},
        LeftoverCase{"FolderAtTheLock",
                     [](Fixture& f) {
                         f.Crash();
                         f.Replace(f.Whole());
                         fs::create_directory(f.Doc("doc.vdoc.lock"));
                     },
                     "doc.vdoc.lock", false}),
    [](const auto& param) { return std::string(param.param.name); });

// A journal line that does not read back whole was torn by a crash while
// the document's end was complete: readers say so and read it whole, the
// next writer removes it and says so.
TEST_F(DataSafety, ATornJournalGoesWithTheNextWriter) {
    ASSERT_EQ(Tool({"import", "-o", "doc.vdoc", "small.tif"}).status, 0);
    const auto old = Bytes("doc.vdoc");
    const std::string torn = "tiffimport rollback journal 2 size 000000000";
    WriteFile(Doc("doc.vdoc.journal"), std::vector<uint8_t>(torn.begin(), torn.end()));
    const ProgramRun listed = Tool({"list", "doc.vdoc"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.err.find("doc.vdoc.journal holds no whole journal line"), std::string::npos) << listed.err;
    EXPECT_TRUE(fs::exists(Doc("doc.vdoc.journal")));
    const ProgramRun appended = Tool({"import", "--append", "-o", "doc.vdoc", "small.tif"});
    EXPECT_EQ(appended.status, 0) << appended.err;
    EXPECT_NE(appended.err.find("removed doc.vdoc.journal: it holds no whole journal line"), std::string::npos)
        << appended.err;
    EXPECT_TRUE(StartsWith(Bytes("doc.vdoc"), old));
    EXPECT_EQ(Strays(SourcesAnd({"doc.vdoc"})), std::vector<std::string>{});
}

// The record of the sound end that an append leaves beside the document,
// as docs/output-format.md gives it.
std::string SoundEndName(const std::string& document) { return "." + document + ".tiffimport-sound"; }

std::string SoundEndLine(uint64_t size, uint64_t last, FileId id, uint64_t changed, uint32_t tail) {
    char hex[12];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(tail));
    return JournalLine("tiffimport sound end 1 size " + Digits(size) + " last " + Digits(last) + " device " +
                       Digits(id.device) + " file " + Digits(id.inode) + " changed " + Digits(changed) + " tail " +
                       hex);
}

uint64_t ChangedOf(const std::string& path) {
    struct stat st {};
    (void)::stat(path.c_str(), &st);
    return static_cast<uint64_t>(st.st_ctim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_ctim.tv_nsec);
}

// The record names the document as the append left it.  The next append
// reads only the last image when the record holds, and the whole document
// when it does not: whatever the record says, a damaged document is
// refused and a sound one appended to.
TEST_F(DataSafety, TheSoundEndAnAppendRecordsIsEvidenceNeverAnOrder) {
    const auto record = [&] { return Doc(SoundEndName("doc.vdoc")); };
    // A record that passes every check of the file but names a band, or
    // the end of the file, as where the last image begins.
    const auto forgeLast = [&](bool atTheEnd) {
        const auto bytes = Bytes("doc.vdoc");
        const auto doc = document::ParseDocument(bytes);
        const uint64_t last = atTheEnd ? bytes.size() : doc.images.back().bands.at(0).offset;
        const std::string line = SoundEndLine(bytes.size(), last, IdOf(Doc("doc.vdoc")), ChangedOf(Doc("doc.vdoc")),
                                              TailCrc(bytes, bytes.size()));
        WriteFile(record(), std::vector<uint8_t>(line.begin(), line.end()));
    };
    struct Case {
        const char* name;
        std::function<void()> tamper;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"left as it is", [] {}, false},
        {"torn", [&] { WriteFile(record(), {'t', 'i', 'f', 'f'}); }, false},
        {"naming a band as the last image", [&] { forgeLast(false); }, false},
        {"naming the end of the file as the last image", [&] { forgeLast(true); }, false},
        {"a link in its place",
         [&] {
             fs::remove(record());
             fs::create_symlink(Doc("victim"), record());
         },
         false},
        {"a band of the first image damaged in place",
         [&] {
             auto bytes = Bytes("doc.vdoc");
             bytes[document::ParseDocument(bytes).images.at(0).bands.at(0).offset + PixelRecordPrefixSize] ^= 1;
             WriteFile(Doc("doc.vdoc"), bytes);
         },
         true},
        {"another file put in the document's place",
         [&] {
             auto bytes = Bytes("doc.vdoc");
             bytes[document::ParseDocument(bytes).images.at(0).bands.at(0).offset + PixelRecordPrefixSize] ^= 1;
             WriteFile(Doc("copy.vdoc"), bytes);
             fs::rename(Doc("copy.vdoc"), Doc("doc.vdoc"));
         },
         true},
    };
    WriteFile(Doc("victim"), {'k', 'e', 'e', 'p'});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("the record ") + c.name);
        fs::remove(Doc("doc.vdoc"));
        fs::remove(record());
        ASSERT_EQ(Tool({"import", "-o", "doc.vdoc", "small.tif"}).status, 0);
        ASSERT_EQ(Tool({"import", "--append", "-o", "doc.vdoc", "small.tif"}).status, 0);
        {
            const auto bytes = Bytes("doc.vdoc");
            const auto text = ReadFile(record());
            EXPECT_EQ(std::string(text.begin(), text.end()),
                      SoundEndLine(bytes.size(), document::ParseDocument(bytes).images.back().graphicOffset,
                                   IdOf(Doc("doc.vdoc")), ChangedOf(Doc("doc.vdoc")), TailCrc(bytes, bytes.size())));
        }
        c.tamper();
        const auto before = Bytes("doc.vdoc");
        const ProgramRun appended = Tool({"import", "--append", "-o", "doc.vdoc", "small.tif"});
        if (c.refused) {
            EXPECT_EQ(appended.status, 1);
            EXPECT_NE(appended.err.find("doc.vdoc is damaged: image 1: band 1"), std::string::npos) << appended.err;
            EXPECT_EQ(Bytes("doc.vdoc"), before);
        } else {
            EXPECT_EQ(appended.status, 0) << appended.err;
            EXPECT_TRUE(StartsWith(Bytes("doc.vdoc"), before));
            EXPECT_EQ(ImageCount(Bytes("doc.vdoc")), 3u);
            EXPECT_FALSE(fs::is_symlink(record()));
        }
        EXPECT_EQ(Bytes("victim"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
        EXPECT_EQ(Strays(SourcesAnd({"doc.vdoc", "victim"})), std::vector<std::string>{});
    }
}

// An append waits on a FIFO source after its first image is in; meanwhile
// the journal's name is given to a link to another file.  The rest of the
// append goes on, and the other file is never written.
TEST_F(DataSafety, ALinkPlantedAtTheJournalIsNotWrittenThrough) {
    WriteFile(Doc("victim"), {'k', 'e', 'e', 'p'});
    ASSERT_EQ(Tool({"import", "-o", "doc.vdoc", "small.tif"}).status, 0);
    ASSERT_EQ(::mkfifo(Doc("pipe.tif").c_str(), 0600), 0);
    const StartedProgram run = Start({"import", "--append", "-o", "doc.vdoc", "small.tif", "pipe.tif", "small.tif"});
    FeedFifoWhenRead(Doc("pipe.tif"), SmallRgbTiff(), [&] {
        fs::remove(Doc("doc.vdoc.journal"));
        fs::create_symlink(Doc("victim"), Doc("doc.vdoc.journal"));
    });
    const ProgramRun done = FinishProgramWithin(run, 60);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(Bytes("victim"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(ImageCount(Bytes("doc.vdoc")), 4u);
}

// A batch keeping folders waits on a FIFO source in DIR/in/sub; meanwhile
// sub is moved away and a link to a folder outside put in its place.  The
// document being made lands in the folder the batch made, the next one is
// refused, and nothing is written outside.
TEST_F(DataSafety, ALinkPlantedAtAKeptFolderLeadsNothingOutside) {
    fs::create_directories(Doc("in/sub"));
    fs::create_directory(Doc("outside"));
    ASSERT_EQ(::mkfifo(Doc("in/sub/p.tif").c_str(), 0600), 0);
    WriteFile(Doc("in/sub/q.tif"), SmallRgbTiff());
    const StartedProgram run =
        Start({"import", "--keep-folders", "--jobs", "1", "--out-dir", "DIR", "in/sub/p.tif", "in/sub/q.tif"});
    FeedFifoWhenRead(Doc("in/sub/p.tif"), SmallRgbTiff(), [&] {
        fs::rename(Doc("DIR/in/sub"), Doc("DIR/in/moved"));
        fs::create_symlink(Doc("outside"), Doc("DIR/in/sub"));
    });
    const ProgramRun done = FinishProgramWithin(run, 60);
    EXPECT_EQ(done.status, 1) << done.err;
    EXPECT_NE(done.err.find("DIR/in/sub is a symbolic link, not a folder"), std::string::npos) << done.err;
    EXPECT_TRUE(fs::is_empty(Doc("outside")));
    EXPECT_EQ(ImageCount(Bytes("DIR/in/moved/p.vdoc")), 1u);
}

// A link already there: --keep-folders never makes its folders through it,
// and --report never appends through one.
TEST_F(DataSafety, KeptFoldersAndTheReportNeverFollowALink) {
    fs::create_directories(Doc("in/sub"));
    fs::create_directories(Doc("DIR"));
    fs::create_directory(Doc("outside"));
    WriteFile(Doc("in/sub/q.tif"), SmallRgbTiff());
    fs::create_symlink(Doc("outside"), Doc("DIR/in"));
    WriteFile(Doc("victim"), {'k', 'e', 'e', 'p'});
    fs::create_symlink(Doc("victim"), Doc("report.jsonl"));
    const ProgramRun kept = Tool({"import", "--keep-folders", "--out-dir", "DIR", "in/sub/q.tif"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(kept.err.find("DIR/in is a symbolic link, not a folder"), std::string::npos) << kept.err;
    EXPECT_TRUE(fs::is_empty(Doc("outside")));
    const ProgramRun reported = Tool({"import", "--report", "report.jsonl", "--out-dir", "out", "small.tif"});
    EXPECT_EQ(reported.status, 1);
    EXPECT_NE(reported.err.find("cannot open the report report.jsonl: it is a symbolic link"), std::string::npos)
        << reported.err;
    EXPECT_EQ(Bytes("victim"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

// A FIFO source no one writes, and a lock that someone else holds: each
// wait ends with SIGINT or SIGTERM (or, for a reader, after --wait), and
// says what it waited for.
TEST_F(DataSafety, EveryWaitEndsWithASignalOrItsTime) {
    ASSERT_EQ(Tool({"import", "-o", "doc.vdoc", "small.tif"}).status, 0);
    ASSERT_EQ(::mkfifo(Doc("silent.tif").c_str(), 0600), 0);
    for (const int signal : {SIGINT, SIGTERM}) {
        const StartedProgram run = Start({"import", "-o", "new.vdoc", "silent.tif"});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        SignalProgram(run, signal);
        const ProgramRun done = FinishProgramWithin(run, 20);
        EXPECT_EQ(done.status, 128 + signal) << done.err;
        EXPECT_NE(done.err.find("interrupted while reading silent.tif"), std::string::npos) << done.err;
    }
    // Someone holds the document, as flock -x would.
    const int held = ::open(Doc("doc.vdoc").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const ProgramRun listed = FinishProgramWithin(Start({"list", "--wait", "1", "doc.vdoc"}), 20);
    EXPECT_EQ(listed.status, 1);
    EXPECT_NE(listed.err.find("doc.vdoc is still locked by another process after 1 second; look for it with "
                              "`fuser doc.vdoc`"),
              std::string::npos)
        << listed.err;
    const StartedProgram waiting = Start({"render", "-o", "out.png", "doc.vdoc"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SignalProgram(waiting, SIGTERM);
    EXPECT_NE(FinishProgramWithin(waiting, 20).status, -1) << "hung";
    ::close(held);
}

// An interruption that leaves many sources says how many, and names a few;
// a batch's report has a line for every source.  The import waits on a FIFO no
// one writes, so the signal comes while it is under way.
TEST_F(DataSafety, AnInterruptionCountsWhatItLeftAndNamesAFew) {
    ASSERT_EQ(::mkfifo(Doc("silent.tif").c_str(), 0600), 0);
    constexpr int Left = 40;  // never started, so they need not exist
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "--out-dir" : "-o");
        std::vector<std::string> args = {"import", "--report", "report.jsonl"};
        if (batch) args.insert(args.end(), {"-j1", "--out-dir", "out"});
        else args.insert(args.end(), {"-o", "doc.vdoc"});
        args.insert(args.end(), {"small.tif", "silent.tif"});
        for (int k = 0; k < Left; ++k) args.push_back("left" + std::to_string(k) + ".tif");
        fs::remove(Doc("report.jsonl"));
        const StartedProgram run = Start(args);
        // small.tif is done once its report line is there.
        for (int i = 0; i < 2000 && (!fs::exists(Doc("report.jsonl")) || fs::file_size(Doc("report.jsonl")) == 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SignalProgram(run, SIGINT);
        const ProgramRun done = FinishProgramWithin(run, 20);
        EXPECT_EQ(done.status, 128 + SIGINT) << done.err;
        EXPECT_NE(done.err.find(batch ? "interrupted: 1 imported, 0 failed, " : ": 1 image imported, "),
                  std::string::npos)
            << done.err;
        EXPECT_NE(done.err.find(std::to_string(Left + 1) +
                                " not imported: silent.tif, left0.tif, left1.tif, left2.tif, left3.tif and " +
                                std::to_string(Left - 4) + " more\n"),
                  std::string::npos)
            << done.err;
        EXPECT_EQ(done.err.find("left4.tif"), std::string::npos) << done.err;
        if (!batch) continue;  // a source never begun has no line
        const auto report = Bytes("report.jsonl");
        const std::string text(report.begin(), report.end());
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), Left + 2) << text;
        for (int k = 0; k < Left; ++k)
            EXPECT_NE(text.find("\"source\":\"left" + std::to_string(k) + ".tif\""), std::string::npos) << k;
    }
}

}  // namespace
