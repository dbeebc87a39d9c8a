// `tiffimport watch` on real folders, run as the program: which files it
// takes and when (complete ones only, oldest first, never a link or a
// temporary name), where they go, what the documents hold, and that a
// watch killed at any point and started again imports every file exactly
// once.  Settle times are short; the tests wait for what they expect to
// appear, never for a time to pass.
//
// On Windows (under wine) they run too, but for the full disk (a file size
// limit) and a FIFO; a watch there is stopped as a crash stops it, since
// wine sends no Ctrl-Break.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "tests/tools/run_program.h"
#include "tools/cli/watch/watch_record.h"
#include "tools/document/crc32.h"
#include "tools/document/document_reader.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// An RGB page of the given width, its pixels made from it: the image in a
// document tells which file it came from.
std::vector<uint8_t> PageOfWidth(uint16_t width, uint16_t height = 4) {
    std::vector<uint8_t> data(size_t{width} * height * 3);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + width);
    return TiffBuilder()
        .Short(TagImageWidth, {width})
        .Short(TagImageLength, {height})
        .Short(TagBitsPerSample, {8, 8, 8})
        .Short(TagCompression, {1})
        .Short(TagPhotometric, {2})
        .StripOffsetsToData()
        .Short(TagSamplesPerPixel, {3})
        .Short(TagRowsPerStrip, {height})
        .Long(TagStripByteCounts, {static_cast<uint32_t>(data.size())})
        .Data(data)
        .Build();
}

// The widths of a document's images, in order; each must be complete.
std::vector<uint16_t> ImageWidths(const std::string& path) {
    std::vector<uint16_t> widths;
    if (!fs::exists(path)) return widths;
    const document::Document doc = document::ParseDocument(ReadFile(path));
    EXPECT_FALSE(doc.damage) << path << ": " << doc.damage->message;
    for (const auto& image : doc.images) {
        EXPECT_FALSE(image.problem) << path << ": " << image.problem->message;
        widths.push_back(image.header.width);
    }
    return widths;
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

void SetMtime(const std::string& path, int secondsAgo) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

// A symbolic link at link to target (a folder when folder), as a user or an
// attacker may leave in INBOX; whether one was made.  On Windows through the
// system's call, which the C++ library there does not make, and which needs
// the right to make links; wine says it made one and makes none.
bool MakeLink(const std::string& target, const std::string& link, bool folder) {
#if defined(_WIN32)
    const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    return ::CreateSymbolicLinkA(link.c_str(), target.c_str(), flags) &&
           ::GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    if (folder)
        fs::create_directory_symlink(target, link);
    else
        fs::create_symlink(target, link);
    return true;
#endif
}

// Which file a name is, as the watch records it: its modification time in
// nanoseconds since 1970, and its device (volume) and inode (file index).
struct FileId {
    int64_t mtimeNanoseconds = 0;
    uint64_t device = 0, inode = 0;
};

FileId FileIdOf(const std::string& path) {
#if defined(_WIN32)
    const HANDLE file =
        ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(file != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file, &info)) << path;
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    const int64_t ticks = static_cast<int64_t>((uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                               info.ftLastWriteTime.dwLowDateTime);
    return {(ticks - 116444736000000000) * 100, info.dwVolumeSerialNumber,
            (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
#else
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return {static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, static_cast<uint64_t>(st.st_dev),
            static_cast<uint64_t>(st.st_ino)};
#endif
}

// The identity the watch records of a file: which file it is, and the
// CRC-32 of its first and last 64 KiB.
cli::SourceIdentity IdentityOf(const std::string& path) {
    const FileId id = FileIdOf(path);
    const std::vector<uint8_t> bytes = ReadFile(path);
    const size_t block = std::min<size_t>(bytes.size(), 64 * 1024);
    const std::span<const uint8_t> all(bytes);
    return {bytes.size(),
            id.mtimeNanoseconds,
            id.device,
            id.inode,
            document::Crc32(all.first(block)),
            document::Crc32(all.last(block))};
}

// The CRC-32 of the (up to) 64 KiB of path before size, as a record of
// an image's end holds it.
uint32_t TailOf(const std::string& path, uint64_t size) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    const size_t end = static_cast<size_t>(size);
    const size_t begin = end > 64 * 1024 ? end - 64 * 1024 : 0;
    return document::Crc32(std::span<const uint8_t>(bytes).subspan(begin, end - begin));
}

#if !defined(_WIN32)  // the one test that reads it needs a FIFO
// The record as a watch of an earlier release wrote it: version 1, without
// the tail of the document's size or the image ends.
std::string VersionOneText(const cli::WatchRecord& record) {
    std::string text = cli::RecordText(record);
    text = text.substr(0, text.rfind("crc "));
    text.replace(text.find("record 2"), 8, "record 1");
    const size_t document = text.find("\ndocument ");
    const size_t documentEnd = text.find('\n', document + 1);
    text.erase(text.rfind(' ', documentEnd), documentEnd - text.rfind(' ', documentEnd));
    const size_t images = text.find("\nimages ");
    text.erase(images, text.find('\n', images + 1) - images);
    char crc[32];
    std::snprintf(
        crc, sizeof crc, "crc %08x\n",
        static_cast<unsigned>(document::Crc32(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))));
    return text + crc;
}
#endif

class Watch : public ::testing::Test {
protected:
    void SetUp() override {
        tool_ = fs::absolute(TIFFIMPORT_BUILT_TOOL).string();
        UseFilterModule(TIFFIMPORT_BUILT_MODULE);
        fs::create_directory(Inbox());
    }
    std::string Inbox() const { return dir_.File("in"); }
    std::string In(const std::string& name) const { return Inbox() + "/" + name; }
    std::string Doc() const { return dir_.File("doc.vdoc"); }

    ProgramRun Once(std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"watch", Inbox(), "-o", Doc(), "--once", "--settle", "0", "--no-sync"};
        args.insert(args.end(), more.begin(), more.end());
        return RunProgram(tool_, args, dir_.Path());
    }
    StartedProgram Start(std::vector<std::string> args) {
        return StartProgram(tool_, args, dir_.Path(), dir_.File("run-" + std::to_string(runs_++)));
    }
    void WriteRecord(const std::string& text) {
        WriteFile(In(".tiffimport-watch.record"), std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Appends a page of the given width to doc.vdoc, as another program does.
    void AppendPage(uint16_t width) {
        WriteFile(dir_.File("more.tif"), PageOfWidth(width));
        ASSERT_EQ(RunProgram(tool_, {"import", "--append", "-o", Doc(), dir_.File("more.tif")}, dir_.Path()).status, 0);
    }
    // doc.vdoc with one image of width 9, and the record of a watch that
    // took scan.tif (width 5) into it and stopped before adding anything.
    cli::WatchRecord DocumentAndTakenScan() {
        WriteFile(dir_.File("first.tif"), PageOfWidth(9));
        EXPECT_EQ(RunProgram(tool_, {"import", "-o", Doc(), dir_.File("first.tif")}, dir_.Path()).status, 0);
        fs::create_directory(In(".importing"));
        WriteFile(In(".importing/scan.tif"), PageOfWidth(5));
        cli::WatchRecord record;
        record.name = "scan.tif";
        record.source = IdentityOf(In(".importing/scan.tif"));
        record.document = Doc();
        record.documentExisted = true;
        record.documentSize = fs::file_size(Doc());
        const FileId document = FileIdOf(Doc());
        record.documentDevice = document.device;
        record.documentInode = document.inode;
        record.documentTail = TailOf(Doc(), record.documentSize);
        record.ends[0] = record.ends[1] = {record.documentSize, record.documentTail};
        return record;
    }
    // scan.tif imported into doc.vdoc as the watch's writer does it, the
    // record now "writing" since its size: the image durable (its end in
    // the record) when durable, the writer's journal killed with it when
    // journalled (a second source from a FIFO that never comes holds the
    // import after the first has been committed).
    void ImportScanAsTheWatchWould(cli::WatchRecord& record, bool durable, bool journalled) {
        record.phase = cli::WatchRecord::Phase::Writing;
        // Killed before its image was durable, the image was rolled back
        // with the journal by the next writer.
        if (!durable && !journalled) return;
        if (!journalled) {
            ASSERT_EQ(
                RunProgram(tool_, {"import", "--append", "-o", Doc(), In(".importing/scan.tif")}, dir_.Path()).status,
                0);
        } else {
#if !defined(_WIN32)
            const std::string fifo = dir_.File("never.tif");
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            const StartedProgram import =
                Start({"import", "--append", "--no-sync", "-o", Doc(), In(".importing/scan.tif"), fifo});
            // The journal moves on to the new end once the image is in.
            char padded[32];
            ASSERT_TRUE(AwaitTrue([&] {
                const uintmax_t size = fs::file_size(Doc());
                std::snprintf(padded, sizeof padded, "%020ju", size);
                const std::vector<uint8_t> journal =
                    fs::exists(Doc() + ".journal") ? ReadFile(Doc() + ".journal") : std::vector<uint8_t>{};
                return size > record.documentSize &&
                       std::string(journal.begin(), journal.end()).find(padded) != std::string::npos;
            }));
            (void)KillProgram(import);
            fs::remove(fifo);
#endif
        }
        if (durable) {
            const uint64_t end = fs::file_size(Doc());
            record.ends[0] = record.ends[1];
            record.ends[1] = {end, TailOf(Doc(), end), record.ends[0].images + 1};
        }
    }
    // Waits until condition holds; false after a minute, for a stuck watch.
    static bool AwaitTrue(const std::function<bool()>& condition) {
        for (int i = 0; i < 60000; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }

    TempDir dir_;
    std::string tool_;
    int runs_ = 0;
};

TEST_F(Watch, OnceTakesTheFilesThereOldestFirstAndSortsThemIntoDoneAndFailed) {
    WriteFile(In("new.tif"), PageOfWidth(3));
    WriteFile(In("old.tif"), PageOfWidth(5));
    WriteFile(In("middle.TIF"), PageOfWidth(7));
    WriteFile(In("notes.tif"), {'n', 'o', 't', ' ', 'a', ' ', 'T', 'I', 'F', 'F'});
    SetMtime(In("old.tif"), 300);
    SetMtime(In("middle.TIF"), 200);
    SetMtime(In("notes.tif"), 100);
    // What the watch must leave alone.
    for (const char* name : {".scan.tif", "scan.tif.part", "scan.tmp", "scan.tif~"})
        WriteFile(In(name), PageOfWidth(9));
    fs::create_directory(In("sub"));
    WriteFile(In("sub/inside.tif"), PageOfWidth(9));
    const bool linked = MakeLink(In("sub/inside.tif"), In("link.tif"), false);

    const ProgramRun run = Once();
    EXPECT_EQ(run.status, 1) << "a file failed: " << run.err;
    EXPECT_EQ(ImageWidths(Doc()), (std::vector<uint16_t>{5, 7, 3}));
    EXPECT_EQ(Names(In("done")), (std::set<std::string>{"new.tif", "old.tif", "middle.TIF"}));
    EXPECT_EQ(Names(In("failed")), (std::set<std::string>{"notes.tif", "notes.tif.txt"}));
    const auto why = ReadFile(In("failed/notes.tif.txt"));
    EXPECT_FALSE(why.empty());
    if (linked) {
        EXPECT_NE(run.err.find("link.tif is a symbolic link"), std::string::npos) << run.err;
        EXPECT_TRUE(fs::exists(fs::symlink_status(In("link.tif"))));
    }
    for (const char* name : {".scan.tif", "scan.tif.part", "scan.tmp", "scan.tif~", "sub/inside.tif"})
        EXPECT_TRUE(fs::exists(In(name))) << name;
    EXPECT_TRUE(Names(In(".importing")).empty());
    EXPECT_FALSE(fs::exists(In(".tiffimport-watch.record")));

    // Nothing new: a second run adds nothing, and the failed file is not retried.
    EXPECT_EQ(Once().status, 0);
    EXPECT_EQ(ImageWidths(Doc()).size(), 3u);
}

TEST_F(Watch, OutDirMakesADocumentPerFileAndNamesAreNotReused) {
    WriteFile(In("scan.tif"), PageOfWidth(3));
    const std::string out = dir_.File("docs");
    const std::vector<std::string> args = {"watch", Inbox(), "--out-dir", out, "--once", "--settle", "0"};
    ASSERT_EQ(RunProgram(tool_, args, dir_.Path()).status, 0);
    // The same name dropped again is another file, with a document of its own.
    WriteFile(In("scan.tif"), PageOfWidth(4));
    const ProgramRun run = RunProgram(tool_, args, dir_.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ImageWidths(out + "/scan.vdoc"), std::vector<uint16_t>{3});
    EXPECT_EQ(ImageWidths(out + "/scan-2.vdoc"), std::vector<uint16_t>{4});
    EXPECT_EQ(Names(In("done")), (std::set<std::string>{"scan.tif", "scan-2.tif"}));

    // Three jobs at once, their files of one stem: each has a name of its own.
    // (Names that differ in more than case, which Windows does not tell apart.)
    const std::vector<std::string> names = {"page.tif", "page.tiff", "page.scan"};
    for (size_t i = 0; i < names.size(); ++i) WriteFile(In(names[i]), PageOfWidth(static_cast<uint16_t>(10 + i)));
    std::vector<std::string> jobs = args;
    jobs.insert(jobs.end(), {"-j", "3"});
    const ProgramRun three = RunProgram(tool_, jobs, dir_.Path());
    ASSERT_EQ(three.status, 0) << three.err;
    std::vector<uint16_t> widths;
    for (const char* document : {"/page.vdoc", "/page-2.vdoc", "/page-3.vdoc"})
        for (const uint16_t width : ImageWidths(out + document)) widths.push_back(width);
    std::sort(widths.begin(), widths.end());
    EXPECT_EQ(widths, (std::vector<uint16_t>{10, 11, 12}));
    EXPECT_EQ(Names(In("done")).size(), 5u);
}

TEST_F(Watch, TheReportNamesTheFileAsItWasInInbox) {
    WriteFile(In("two.tif"), PageOfWidth(6));
    const std::string report = dir_.File("report.jsonl");
    const ProgramRun run = Once({"--pages", "all", "--report", report});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ImageWidths(Doc()), std::vector<uint16_t>{6});
    const auto line = ReadFile(report);
    const std::string text(line.begin(), line.end());
    EXPECT_NE(text.find("\"status\":\"imported\""), std::string::npos) << text;
    EXPECT_NE(text.find("two.tif"), std::string::npos) << text;
    EXPECT_EQ(text.find(".importing"), std::string::npos) << "the report names the file of INBOX: " << text;
}

#if !defined(_WIN32)  // a file size limit
// A report that cannot be written fails the watch, said on stderr: a
// device is refused before any file is taken; a report on a full disk (a
// file size limit here) loses its line, while the file is imported and
// moved all the same, and the watch ends with 1.
TEST_F(Watch, AReportThatCannotBeWrittenFailsTheWatch) {
    struct Case {
        const char* name;
        std::string report;
        const char* said;
        bool imported;
    };
    constexpr size_t Limit = 64 * 1024;
    for (const Case& c : {Case{"a device", "/dev/full", "cannot open the report /dev/full", false},
                          Case{"a full disk", dir_.File("full.jsonl"), "cannot write the report", true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Inbox());
        fs::create_directory(Inbox());
        fs::remove(Doc());
        WriteFile(In("scan.tif"), PageOfWidth(3));
        const bool full = c.report != "/dev/full";
        if (full) WriteFile(c.report, std::vector<uint8_t>(Limit, '\n'));
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit limited = saved;
        limited.rlim_cur = static_cast<rlim_t>(Limit);
        if (full) { ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0); }
        const StartedProgram watch =
            Start({"watch", Inbox(), "-o", Doc(), "--once", "--settle", "0", "--no-sync", "--report", c.report});
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        const ProgramRun run = FinishProgram(watch);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(ImageWidths(Doc()), c.imported ? std::vector<uint16_t>{3} : std::vector<uint16_t>{}) << run.err;
        EXPECT_EQ(fs::exists(In("done/scan.tif")), c.imported) << run.err;
        EXPECT_EQ(fs::exists(In("scan.tif")), !c.imported) << run.err;
    }
}
#endif

TEST_F(Watch, KeepLeavesFilesAndImportsOnlyWhatChanged) {
    WriteFile(In("a.tif"), PageOfWidth(3));
    WriteFile(In("b.tif"), PageOfWidth(4));
    ASSERT_EQ(Once({"--keep"}).status, 0);
    ASSERT_EQ(Once({"--keep"}).status, 0);
    EXPECT_EQ(ImageWidths(Doc()).size(), 2u);
    EXPECT_TRUE(fs::exists(In("a.tif")) && fs::exists(In("b.tif")));
    WriteFile(In("b.tif"), PageOfWidth(8));  // rescanned: a new file of that name
    ASSERT_EQ(Once({"--keep"}).status, 0);
    std::vector<uint16_t> widths = ImageWidths(Doc());
    std::sort(widths.begin(), widths.end());
    EXPECT_EQ(widths, (std::vector<uint16_t>{3, 4, 8}));
}

#if defined(_WIN32)
// Wine cannot send Ctrl-Break, so a watch there is ended as a crash ends it.
constexpr int StoppedStatus = 137;
#else
constexpr int StoppedStatus = 0;  // SIGTERM lets the import under way finish
#endif

// Stops a running watch as a service manager does.
ProgramRun Stop(const StartedProgram& watch) {
#if defined(_WIN32)
    return KillProgram(watch);
#else
    SignalProgram(watch, SIGTERM);
    return FinishProgram(watch);
#endif
}

// Writers as scanners are: a file written in pieces with pauses shorter
// than the settle time, one written under a temporary name and renamed,
// one moved in from elsewhere; SIGTERM then ends the watch with 0.
TEST_F(Watch, TakesFilesOnlyWhenCompleteAndStopsOnSigterm) {
    const StartedProgram watch = Start({"watch", Inbox(), "-o", Doc(), "--settle", "1"});
    const std::vector<uint8_t> slow = PageOfWidth(40, 40);
    {
        std::FILE* file = std::fopen(In("slow.tif").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        for (size_t at = 0; at < slow.size(); at += 512) {
            const size_t n = std::min<size_t>(512, slow.size() - at);
            ASSERT_EQ(std::fwrite(slow.data() + at, 1, n, file), n);
            ASSERT_EQ(std::fflush(file), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::fclose(file);
    }
    WriteFile(In("renamed.tif.part"), PageOfWidth(5));
    fs::rename(In("renamed.tif.part"), In("renamed.tif"));
    WriteFile(dir_.File("elsewhere.tif"), PageOfWidth(6));
    fs::rename(dir_.File("elsewhere.tif"), In("moved.tif"));
    ASSERT_TRUE(AwaitTrue([&] { return Names(In("done")).size() == 3; })) << "done/ holds only the files taken";
    const ProgramRun run = Stop(watch);
    EXPECT_EQ(run.status, StoppedStatus) << run.err;
    std::vector<uint16_t> widths = ImageWidths(Doc());
    std::sort(widths.begin(), widths.end());
    EXPECT_EQ(widths, (std::vector<uint16_t>{5, 6, 40})) << "each file once, the slow one whole";
    EXPECT_NE(run.err.find("slow.tif: imported into"), std::string::npos) << run.err;
}

// A count from the environment, for longer runs by hand than CI makes.
int CountFromEnvironment(const char* name, int otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : otherwise;
}

// Four writers at once, each file under a temporary name first as a
// scanner would, with polling forced as on a network folder.
// WATCH_EACH_WRITES=250 makes it 1,000 files.
TEST_F(Watch, ManyFilesFromFourWritersAtOnce) {
    const int Writers = 4, EachWrites = CountFromEnvironment("WATCH_EACH_WRITES", 50);
    for (const bool polling : {false, true}) {
        SCOPED_TRACE(polling ? "polling" : "events");
        fs::remove_all(Inbox());
        fs::create_directory(Inbox());
        fs::remove(Doc());
        std::vector<std::string> args = {"watch", Inbox(), "-o", Doc(), "--settle", "0.2", "--no-sync"};
        if (polling) args.insert(args.end(), {"--poll", "0.05"});
        const StartedProgram watch = Start(args);
        {
            std::vector<std::jthread> writers;
            for (int w = 0; w < Writers; ++w)
                writers.emplace_back([&, w] {
                    for (int i = 0; i < EachWrites; ++i) {
                        const int n = w * EachWrites + i;
                        const std::string name = In("w" + std::to_string(n) + ".tif");
                        WriteFile(name + ".part", PageOfWidth(static_cast<uint16_t>(1 + n)));
                        fs::rename(name + ".part", name);
                    }
                });
        }
        ASSERT_TRUE(AwaitTrue([&] { return Names(In("done")).size() == static_cast<size_t>(Writers * EachWrites); }))
            << Names(In("done")).size() << " done";
        EXPECT_EQ(Stop(watch).status, StoppedStatus);
        std::vector<uint16_t> widths = ImageWidths(Doc());
        std::sort(widths.begin(), widths.end());
        std::vector<uint16_t> expected(static_cast<size_t>(Writers * EachWrites));
        for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint16_t>(1 + i);
        EXPECT_EQ(widths, expected);
    }
}

// A watch starts and takes its first files within this (wine starts a
// program in some hundred milliseconds).
#if defined(_WIN32)
constexpr unsigned KillWithinMicroseconds = 800000;
#else
constexpr unsigned KillWithinMicroseconds = 40000;
#endif

// Killed at random points over a set of files, and started again each
// time: in the end each file is in a document exactly once and in done/,
// whether appended to one document or imported three at once into a
// document each (with one record per job), and a killed import leaves
// nothing else beside the documents.  WATCH_KILL_FILES and WATCH_KILLS
// make longer runs.
TEST_F(Watch, SigkillAtAnyPointImportsEveryFileExactlyOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> output;
        bool otherWriter = false;  // another program appends to the document throughout
    };
    const int files = CountFromEnvironment("WATCH_KILL_FILES", 30);
    const int kills = CountFromEnvironment("WATCH_KILLS", 30);
    const std::string docs = dir_.File("docs");
    for (const Case& c : {Case{"appended to one document", {"-o", Doc()}},
                          Case{"appended to one document that another program appends to", {"-o", Doc()}, true},
                          Case{"a document each, three at once", {"--out-dir", docs, "-j", "3"}}}) {
        SCOPED_TRACE(c.name);
        const bool outDir = c.output.front() == "--out-dir";
        fs::remove(Doc());
        fs::remove_all(Inbox());
        fs::create_directory(Inbox());
        for (int i = 0; i < files; ++i)
            WriteFile(In("k" + std::to_string(i) + ".tif"), PageOfWidth(static_cast<uint16_t>(1 + i), 64));
        // A document that exists first, so that the imports are appends.
        if (!outDir) {
            WriteFile(dir_.File("first.tif"), PageOfWidth(500));
            const ProgramRun first = RunProgram(tool_, {"import", "-o", Doc(), dir_.File("first.tif")}, dir_.Path());
            ASSERT_EQ(first.status, 0) << first.err;
        }
        std::mt19937 random(20261225);
        std::vector<std::string> args = {"watch", Inbox(), "--settle", "0"};
        args.insert(args.end(), c.output.begin(), c.output.end());
        // Its images are 1000 and more wide; each must stay, once.
        std::vector<uint16_t> others;
        std::atomic<bool> stop{false};
        std::thread other([&] {
            if (!c.otherWriter) return;
            const std::string page = dir_.File("other.tif");
            while (!stop.load()) {
                const auto width = static_cast<uint16_t>(1000 + others.size());
                WriteFile(page, PageOfWidth(width));
                const ProgramRun run =
                    RunProgram(tool_, {"import", "--append", "--wait", "60", "-o", Doc(), page}, dir_.Path());
                EXPECT_EQ(run.status, 0) << run.err;
                if (run.status == 0) others.push_back(width);
            }
        });
        int killed = 0;
        for (; killed < kills; ++killed) {
            const StartedProgram watch = Start(args);
            std::this_thread::sleep_for(std::chrono::microseconds(random() % KillWithinMicroseconds));
            (void)KillProgram(watch);
        }
        stop.store(true);
        other.join();
        std::vector<std::string> once = args;
        once.push_back("--once");
        const ProgramRun last = RunProgram(tool_, once, dir_.Path());
        EXPECT_EQ(last.status, 0) << last.err;
        std::vector<uint16_t> widths;
        if (outDir) {
            for (const std::string& name : Names(docs)) {
                EXPECT_TRUE(name.ends_with(".vdoc")) << name << " left beside the documents";
                if (!name.ends_with(".vdoc")) continue;
                const std::vector<uint16_t> one = ImageWidths(docs + "/" + name);
                EXPECT_EQ(one.size(), 1u) << name;
                widths.insert(widths.end(), one.begin(), one.end());
            }
        } else {
            widths = ImageWidths(Doc());
            ASSERT_FALSE(widths.empty());
            EXPECT_EQ(widths.front(), 500);
            widths.erase(widths.begin());
            std::vector<uint16_t> theirs;
            std::copy_if(widths.begin(), widths.end(), std::back_inserter(theirs),
                         [](uint16_t w) { return w >= 1000; });
            std::erase_if(widths, [](uint16_t w) { return w >= 1000; });
            EXPECT_EQ(theirs, others) << "the other program's images, after " << killed << " kills";
        }
        std::sort(widths.begin(), widths.end());
        std::vector<uint16_t> expected(static_cast<size_t>(files));
        for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint16_t>(1 + i);
        EXPECT_EQ(widths, expected) << "after " << killed << " kills";
        EXPECT_EQ(Names(In("done")).size(), static_cast<size_t>(files));
        EXPECT_TRUE(Names(In(".importing")).empty());
        for (const std::string& name : Names(Inbox()))
            EXPECT_FALSE(name.starts_with(".tiffimport-watch.record")) << name << " left in INBOX";
    }
}

#if !defined(_WIN32)  // a file size limit
// The document's disk full (a file size limit here): the file that does
// not fit goes to failed/ saying why, the document keeps its images, and
// a later file that fits is imported.
TEST_F(Watch, AFullDiskSendsTheFileToFailedAndTheDocumentStaysSound) {
    WriteFile(dir_.File("first.tif"), PageOfWidth(6));
    ASSERT_EQ(RunProgram(tool_, {"import", "-o", Doc(), dir_.File("first.tif")}, dir_.Path()).status, 0);
    const uintmax_t size = fs::file_size(Doc());
    WriteFile(In("big.tif"), PageOfWidth(300, 300));
    WriteFile(In("small.tif"), PageOfWidth(7));
    SetMtime(In("big.tif"), 100);  // the big one first
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = static_cast<rlim_t>(size + 8192);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const StartedProgram watch = Start({"watch", Inbox(), "-o", Doc(), "--once", "--settle", "0"});
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    const ProgramRun run = FinishProgram(watch);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(ImageWidths(Doc()), (std::vector<uint16_t>{6, 7}));
    EXPECT_EQ(Names(In("failed")), (std::set<std::string>{"big.tif", "big.tif.txt"}));
    EXPECT_EQ(Names(In("done")), (std::set<std::string>{"small.tif"}));
}

#endif

// A file of several pages imports its first page by default: the notice
// that says so is no failure, and the file goes to done/; asked for all
// pages, it gives all three images.
TEST_F(Watch, AFileOfSeveralPagesIsDoneByThePagesChosen) {
    const std::string threePages = std::string(TIFFIMPORT_SHARED_DIR) + "/corpus/multipage.tiff";
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "--pages all" : "the first page");
        fs::remove_all(Inbox());
        fs::create_directory(Inbox());
        fs::remove(Doc());
        WriteFile(In("fax.tiff"), ReadFile(threePages));  // a file of its own, not read-only
        const ProgramRun run = Once(all ? std::vector<std::string>{"--pages", "all"} : std::vector<std::string>{});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Names(In("done")), (std::set<std::string>{"fax.tiff"})) << run.err;
        EXPECT_EQ(ImageWidths(Doc()).size(), all ? 3u : 1u);
    }
}

// A file that imports only in part goes to failed/, and the new document
// its import would have made is never put in place; its private file
// beside that name goes too.
TEST_F(Watch, AFileImportedInPartLeavesNoNewDocument) {
    WriteFile(In("scan.tif"), PageOfWidth(3));
    const std::string out = dir_.File("docs");
    const ProgramRun run = RunProgram(
        tool_, {"watch", Inbox(), "--out-dir", out, "--once", "--settle", "0", "--pages", "1-2"}, dir_.Path());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(Names(In("failed")), (std::set<std::string>{"scan.tif", "scan.tif.txt"})) << run.err;
    EXPECT_TRUE(Names(out).empty()) << run.err;
    EXPECT_FALSE(fs::exists(In(".tiffimport-watch.record")));
}

// A record left as a killed watch leaves it, with what may have happened to
// the document meanwhile: the watch takes back only the bytes it knows its
// own, never another program's image, and imports the file exactly once.
TEST_F(Watch, ARecordLeftBehindIsUndoneOrFinished) {
    struct Case {
        const char* name;
        cli::WatchRecord::Phase phase;
        bool durable = false;     // the scan's image was made durable, its end recorded
        bool journalled = false;  // the watch's writer was killed holding its journal
        uint16_t other = 0;       // another program appended this image after the kill
        std::vector<uint16_t> after;
        const char* to;        // where scan.tif goes
        uint32_t planned = 1;  // the images its import meant to add
    };
    using Phase = cli::WatchRecord::Phase;
    const Case cases[] = {
        {"taken, another program's image since", Phase::Taken, false, false, 6, {9, 6, 5}, "done"},
        {"writing, killed with its journal", Phase::Writing, true, true, 0, {9, 5}, "done"},
        {"writing, the image durable, its journal gone", Phase::Writing, true, false, 0, {9, 5}, "done"},
        {"writing, its one image durable, another program's image since",
         Phase::Writing,
         true,
         false,
         6,
         {9, 5, 6},
         "done"},
        {"writing, one of two images durable, another program's image since",
         Phase::Writing,
         true,
         false,
         6,
         {9, 5, 6},
         "failed",
         2},
        {"writing, nothing durable, another program's image since", Phase::Writing, false, false, 6, {9, 6, 5}, "done"},
        {"imported, not yet moved", Phase::Imported, true, false, 0, {9, 5}, "done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#if defined(_WIN32)
        if (c.journalled) continue;  // a FIFO holds the import
#endif
        fs::remove_all(Inbox());
        fs::create_directory(Inbox());
        fs::remove(Doc());
        cli::WatchRecord record = DocumentAndTakenScan();
        record.imagesPlanned = c.planned;
        if (c.phase != Phase::Taken) ImportScanAsTheWatchWould(record, c.durable, c.journalled);
        if (c.phase == Phase::Imported) record.phase = Phase::Imported;
        ASSERT_EQ(fs::exists(Doc() + ".journal"), c.journalled);
        if (c.other != 0) AppendPage(c.other);
        WriteRecord(cli::RecordText(record));
        const ProgramRun run = Once();
        // What a stopped watch left is said; this watch's own work went well.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ImageWidths(Doc()), c.after) << run.err;
        EXPECT_TRUE(Names(In(c.to)).count("scan.tif")) << run.err;
        EXPECT_FALSE(fs::exists(Doc() + ".journal")) << run.err;
        EXPECT_FALSE(fs::exists(In(".tiffimport-watch.record"))) << run.err;
        if (std::string(c.to) == "failed") {
            const std::vector<uint8_t> note = ReadFile(In("failed/scan.tif.txt"));
            EXPECT_NE(std::string(note.begin(), note.end()).find("another program"), std::string::npos);
        }
    }
}

// A file the watch imports in part is taken back out under the document's
// lock: an append leaves the document as it was, the file goes to failed/.
TEST_F(Watch, AnAppendImportedInPartIsTakenBack) {
    WriteFile(dir_.File("first.tif"), PageOfWidth(9));
    ASSERT_EQ(RunProgram(tool_, {"import", "-o", Doc(), dir_.File("first.tif")}, dir_.Path()).status, 0);
    const std::vector<uint8_t> before = ReadFile(Doc());
    const std::string threePages = std::string(TIFFIMPORT_SHARED_DIR) + "/corpus/multipage.tiff";
    WriteFile(In("fax.tiff"), ReadFile(threePages));
    const ProgramRun run = Once({"--pages", "1-5"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(ReadFile(Doc()), before) << run.err;
    EXPECT_EQ(Names(In("failed")), (std::set<std::string>{"fax.tiff", "fax.tiff.txt"})) << run.err;
    EXPECT_FALSE(fs::exists(Doc() + ".journal"));
}

#if !defined(_WIN32)  // a FIFO
// A record an earlier release left behind, which names the document's size
// as read before its import took the lock, while the document's journal is
// refused (here a FIFO in its place): the record alone cuts the document
// only when the document confirms the cut as a journal would (its size the
// end of an image, one image after it); otherwise the document is left as
// it is and the record set aside.
TEST_F(Watch, ARecordLeftBehindBesideARefusedJournalCutsOnlyWhatItConfirms) {
    struct Case {
        const char* name;
        std::vector<uint16_t> appended;  // the images after the record's size
        std::vector<uint16_t> after;     // the document once the watch ran
        bool setAside;
    };
    for (const Case& c :
         {Case{"one image after", {5}, {9}, false}, Case{"two images after", {5, 6}, {9, 5, 6}, true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Inbox());
        fs::create_directory(Inbox());
        fs::remove(Doc());
        fs::remove(Doc() + ".journal");
        const cli::WatchRecord record = DocumentAndTakenScan();
        for (const uint16_t width : c.appended) {
            WriteFile(dir_.File("more.tif"), PageOfWidth(width));
            ASSERT_EQ(RunProgram(tool_, {"import", "--append", "-o", Doc(), dir_.File("more.tif")}, dir_.Path()).status,
                      0);
        }
        WriteRecord(VersionOneText(record));
        ASSERT_EQ(::mkfifo((Doc() + ".journal").c_str(), 0600), 0);
        const ProgramRun run = Once();
        EXPECT_EQ(ImageWidths(Doc()), c.after) << run.err;
        EXPECT_EQ(fs::exists(In(".tiffimport-watch.record.rejected")), c.setAside) << run.err;
        EXPECT_FALSE(fs::exists(In(".tiffimport-watch.record"))) << run.err;
        EXPECT_EQ(run.err.find("left as it is") != std::string::npos, c.setAside) << run.err;
        EXPECT_TRUE(fs::exists(In("scan.tif"))) << run.err;  // refused with the document, back for a later try
    }
}

#endif

#if defined(_WIN32)
// A writer on Windows may keep others from reading a file while it writes
// it, or from moving it: such a file is not at fault and is not a failure;
// it waits, unmentioned, and is imported once its writer has closed it.
TEST_F(Watch, AFileItsWriterStillHoldsWaitsUntilClosed) {
    for (const DWORD sharing : {DWORD{0}, DWORD{FILE_SHARE_READ}}) {
        SCOPED_TRACE(sharing == 0 ? "not shared" : "shared for reading");
        fs::remove_all(Inbox());
        fs::create_directory(Inbox());
        fs::remove(Doc());
        const std::vector<uint8_t> page = PageOfWidth(5);
        const HANDLE writer = ::CreateFileA(In("held.tif").c_str(), GENERIC_WRITE, sharing, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        DWORD wrote = 0;
        EXPECT_TRUE(::WriteFile(writer, page.data(), static_cast<DWORD>(page.size()), &wrote, nullptr));
        const ProgramRun held = Once();
        ::CloseHandle(writer);
        EXPECT_EQ(held.status, 0) << held.err;
        EXPECT_EQ(held.err.find("held.tif"), std::string::npos) << held.err;
        EXPECT_TRUE(fs::exists(In("held.tif")));
        EXPECT_TRUE(Names(In("failed")).empty());
        EXPECT_FALSE(fs::exists(In(".tiffimport-watch.record")));

        const ProgramRun closed = Once();
        EXPECT_EQ(closed.status, 0) << closed.err;
        EXPECT_EQ(ImageWidths(Doc()), std::vector<uint16_t>{5});
        EXPECT_EQ(Names(In("done")), std::set<std::string>{"held.tif"});
    }
}

// After a crash another program (a viewer, a backup) may hold the file a
// record names, so that it cannot be checked: the watch does not start
// rather than guess, and finishes the import once the file is free, so
// that it is imported once.
TEST_F(Watch, ARecordOfAFileAnotherProgramHoldsWaitsForIt) {
    cli::WatchRecord record = DocumentAndTakenScan();
    ASSERT_EQ(RunProgram(tool_, {"import", "--append", "-o", Doc(), In(".importing/scan.tif")}, dir_.Path()).status, 0);
    record.phase = cli::WatchRecord::Phase::Imported;
    const std::string text = cli::RecordText(record);
    WriteFile(In(".tiffimport-watch.record"), std::vector<uint8_t>(text.begin(), text.end()));
    const HANDLE viewer = ::CreateFileA(In(".importing/scan.tif").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    ProgramRun run = Once();
    ::CloseHandle(viewer);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("is held open by another program"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(In(".tiffimport-watch.record")));
    EXPECT_TRUE(fs::exists(In(".importing/scan.tif")));

    run = Once();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ImageWidths(Doc()), (std::vector<uint16_t>{9, 5})) << run.err;
    EXPECT_EQ(Names(In("done")), std::set<std::string>{"scan.tif"});
}

// The working folder, where a file lies while it is read, is the watch's
// user's alone, so that no other user who may write INBOX (a scanner's
// account) can swap the file for another meanwhile.
TEST_F(Watch, TheWorkingFolderIsTheUsersAlone) {
    WriteFile(In("a.tif"), PageOfWidth(3));
    ASSERT_EQ(Once().status, 0);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetNamedSecurityInfoA(In(".importing").c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                      nullptr, nullptr, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    char* text = nullptr;
    ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                                       DACL_SECURITY_INFORMATION, &text, nullptr));
    const std::string sddl = text;
    ::LocalFree(text);
    ::LocalFree(descriptor);
    // Everyone, the users, the authenticated users: none may enter.
    for (const char* others : {";;;WD)", ";;;BU)", ";;;AU)"})
        EXPECT_EQ(sddl.find(others), std::string::npos) << others << " in " << sddl;
    EXPECT_NE(sddl.find("FA;;;"), std::string::npos) << sddl;
}

// The program names files in the ANSI code page: a name with letters
// outside it is said once and left alone, never read as another name (a
// "best fit" such as e for é could be one).
TEST_F(Watch, ANameOutsideTheCodePageIsSaidAndLeftAlone) {
    if (::GetACP() == CP_UTF8) GTEST_SKIP() << "every name fits the UTF-8 code page";
    const std::wstring name = L"fax-\u4e2d.tif";
    const std::vector<uint8_t> page = PageOfWidth(5);
    const HANDLE file = ::CreateFileW((fs::path(Inbox()) / name).wstring().c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    EXPECT_TRUE(::WriteFile(file, page.data(), static_cast<DWORD>(page.size()), &wrote, nullptr));
    ::CloseHandle(file);
    WriteFile(In("fax-a.tif"), PageOfWidth(6));
    const ProgramRun run = Once();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("fax-?.tif is named with letters outside"), std::string::npos) << run.err;
    EXPECT_EQ(ImageWidths(Doc()), std::vector<uint16_t>{6});
    EXPECT_TRUE(fs::exists(fs::path(Inbox()) / name));
}
#endif

// What INBOX holds is evidence: a record that fails its check is set aside,
// one of another document stops the watch, links in done/ are not followed.
TEST_F(Watch, RecordsAndLinksInInboxAreCheckedNotObeyed) {
    WriteFile(In("a.tif"), PageOfWidth(3));
    WriteFile(In(".tiffimport-watch.record"), {'g', 'a', 'r', 'b', 'a', 'g', 'e'});
    ProgramRun run = Once();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("is not acted on"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(In(".tiffimport-watch.record.rejected")));
    EXPECT_EQ(ImageWidths(Doc()), std::vector<uint16_t>{3});

    // done/ replaced by a link to elsewhere: refused, nothing moved there.
    fs::create_directory(dir_.File("elsewhere"));
    fs::remove_all(In("done"));
    WriteFile(In("b.tif"), PageOfWidth(4));
    if (MakeLink(dir_.File("elsewhere"), In("done"), true)) {
        run = Once();
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("done is not a folder"), std::string::npos) << run.err;
        EXPECT_TRUE(Names(dir_.File("elsewhere")).empty());
        EXPECT_TRUE(fs::exists(In("b.tif")));
        fs::remove(In("done"));
    }

    // A document that cannot be appended to is no fault of the file: it
    // stays in INBOX for a later try.
    WriteFile(dir_.File("not-a-doc.vdoc"), {'n', 'o'});
    run = RunProgram(tool_, {"watch", Inbox(), "-o", dir_.File("not-a-doc.vdoc"), "--once", "--settle", "0"},
                     dir_.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(fs::exists(In("b.tif")));
    EXPECT_FALSE(fs::exists(In("failed/b.tif")));

    // The document inside INBOX would be taken for a scan.
    run = RunProgram(tool_, {"watch", Inbox(), "-o", In("doc.vdoc"), "--once"}, dir_.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("must not be in"), std::string::npos) << run.err;
}

}  // namespace
