// The file table: which handles are refused, how opening maps the system's
// refusals, and that handles stay apart under several threads.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/velmora/disk_files.h"
#include "velmora/velmora.h"

namespace {

using velmoratest::Bytes;
using velmoratest::Pattern;
using velmoratest::ReadDisk;
using velmoratest::WriteDisk;

// Fixture for the handle tests. The breach counters are cleared before each test, so a test may
// compare the bad-handle count with an absolute number. Each test must close what it opened, since
// the open count has to be back at 0 at the end.
class FileHandles : public ::testing::Test {
protected:
    void SetUp() override { VelmoraResetBreaches(); }
    void TearDown() override { EXPECT_EQ(VelmoraOpenFileCount(), 0u) << "a test leaked a file"; }

    testsupport::TempDir dir;
};

// Each operation on a handle, reporting its status.
struct HandleOp {
    const char* name;
    Status (*run)(HostFile);
};

// The rows pass a real buffer where one is needed, so that a null check cannot answer in place of
// the handle check.
const HandleOp kHandleOps[] = {
    {"seek", [](HostFile f) { return HostFileSeek(f, 0); }},
    {"size",
     [](HostFile f) {
         // Starts at a value other than 0, so that the check below shows that the failed call
         // cleared it.
         uint32_t size = 77;
         const Status status = HostFileSize(f, &size);
         EXPECT_EQ(size, 0u) << "size of a failed call";
         return status;
     }},
    {"read",
     [](HostFile f) {
         uint8_t byte = 0;
         return HostFileRead(f, &byte, 1);
     }},
    {"write",
     [](HostFile f) {
         const uint8_t byte = 1;
         return HostFileWrite(f, &byte, 1);
     }},
    {"record",
     [](HostFile f) {
         uint8_t graphic[28] = {153, 0, 28, 0, 0, 0};
         return HostWriteRecord(f, 166, graphic, 1);
     }},
    {"close", [](HostFile f) { return HostFileClose(f); }},
};

TEST_F(FileHandles, UnknownHandlesAreRefusedAndCounted) {
    // Never issued: no slot, slots far beyond those in use, the last slot
    // the table has and the first it has not, and a first slot's handle of
    // a generation not yet reached.
    for (HostFile handle : {HostFile{0}, HostFile{1}, HostFile{0x00010001}, HostFile{0x00010200}, HostFile{0x00011000},
                            HostFile{0x00011001}, HostFile{0xFFFFFFFF}, HostFile{0x7FFF0001}}) {
        for (const HandleOp& op : kHandleOps) {
            SCOPED_TRACE(op.name);
            // Taken afresh for each call, so the check below holds every operation to exactly one
            // count, not just the total of 8 handles times 6 operations.
            const uint32_t before = VelmoraBadHandleCount();
            EXPECT_EQ(op.run(handle), VelmoraBadFileHandle) << "handle " << handle;
            EXPECT_EQ(VelmoraBadHandleCount(), before + 1);
        }
    }
}

TEST_F(FileHandles, ClosedHandleIsRefusedEvenWhenItsSlotIsReused) {
    WriteDisk(dir.File("a"), Pattern(10));
    HostFile first = 0;
    ASSERT_EQ(HostFileOpenRead(dir.File("a").c_str(), &first), 0);
    ASSERT_EQ(HostFileClose(first), 0);
    HostFile second = 0;
    ASSERT_EQ(HostFileOpenRead(dir.File("a").c_str(), &second), 0);
    EXPECT_NE(second, first);

    for (const HandleOp& op : kHandleOps) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ(op.run(first), VelmoraBadFileHandle);
    }
    // The stale handle reached nothing of the live file.
    uint8_t byte = 0;
    // Read without a seek: the first byte comes back only if the stale close left this file open
    // and the stale read did not move its position.
    EXPECT_EQ(HostFileRead(second, &byte, 1), 0);
    EXPECT_EQ(byte, Pattern(1)[0]);
    EXPECT_EQ(HostFileClose(second), 0);
    // One count for each of the 6 stale calls; the calls on the live handle add none. The exact
    // number works because SetUp cleared the counter.
    EXPECT_EQ(VelmoraBadHandleCount(), std::size(kHandleOps));
}

TEST_F(FileHandles, OpenFileCountFollowsOpenAndClose) {
    WriteDisk(dir.File("a"), Pattern(3));
    HostFile a = 0, b = 0, c = 0;
    ASSERT_EQ(HostFileOpenRead(dir.File("a").c_str(), &a), 0);
    ASSERT_EQ(HostFileOpenWrite(dir.File("a").c_str(), &b), 0);
    ASSERT_EQ(HostFileCreate(dir.File("c").c_str(), 1, &c), 0);
    EXPECT_EQ(VelmoraOpenFileCount(), 3u);
    // Closed in another order than opened. The last step down to 0 is left to TearDown.
    EXPECT_EQ(HostFileClose(b), 0);
    EXPECT_EQ(VelmoraOpenFileCount(), 2u);
    EXPECT_EQ(HostFileClose(a), 0);
    EXPECT_EQ(HostFileClose(c), 0);
}

// The table holds 4096 files; the next open is refused with a status of its
// own and leaves nothing open, and a slot freed by a close is used again
// under a handle of its own.
TEST_F(FileHandles, AFullTableRefusesTheNextOpenUntilOneCloses) {
    constexpr uint32_t kTableFiles = 4096;
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit raised = saved;
    // The system's limit on descriptors must not be reached before the table is full; the extra 64
    // leave room for those the process already holds. A soft limit of 1024 becomes 4160, and one
    // already higher stays as it is.
    raised.rlim_cur = std::max<rlim_t>(saved.rlim_cur, kTableFiles + 64);
    if (raised.rlim_cur > saved.rlim_max || ::setrlimit(RLIMIT_NOFILE, &raised) != 0)
        GTEST_SKIP() << "the process may not open " << raised.rlim_cur << " files";
    WriteDisk(dir.File("a"), Pattern(10));
    std::vector<HostFile> files;
    Status status = 0;
    // Allows one attempt more than the table holds: with 4096 files open the loop runs again, and
    // that open must fail. Should it succeed, the loop ends at 4097 files instead of running on.
    while (status == 0 && files.size() <= kTableFiles) {
        HostFile file = 0;
        status = HostFileOpenRead(dir.File("a").c_str(), &file);
        if (status == 0) files.push_back(file);
    }
    EXPECT_EQ(status, VelmoraTooManyFiles);
    EXPECT_EQ(files.size(), kTableFiles);
    EXPECT_EQ(VelmoraOpenFileCount(), files.size());

    const HostFile freed = files[1234];
    ASSERT_EQ(HostFileClose(freed), 0);
    HostFile reused = 0;
    ASSERT_EQ(HostFileOpenRead(dir.File("a").c_str(), &reused), 0);
    EXPECT_NE(reused, freed);
    EXPECT_EQ(HostFileSeek(freed, 0), VelmoraBadFileHandle);
    // Replaces the closed handle, so that the closing loop below closes each open file once and
    // meets no stale handle.
    files[1234] = reused;
    // Every handle still reaches a file of its own, the last one too.
    uint8_t byte = 0;
    for (HostFile file : {files.front(), reused, files.back()}) {
        EXPECT_EQ(HostFileSeek(file, 3), 0);
        EXPECT_EQ(HostFileRead(file, &byte, 1), 0);
        EXPECT_EQ(byte, Pattern(4)[3]);
    }
    for (HostFile file : files) EXPECT_EQ(HostFileClose(file), 0);
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

struct OpenRefusal {
    const char* name;
    Status (*open)(const char* name, HostFile* file);
    const char* target;  // relative to the test folder
    Status expected;
};

Status OpenRead(const char* name, HostFile* f) { return HostFileOpenRead(name, f); }
Status OpenWrite(const char* name, HostFile* f) { return HostFileOpenWrite(name, f); }
// Fixes the mode at 1, so that creating fits the same function pointer as the two opens.
Status Create(const char* name, HostFile* f) { return HostFileCreate(name, 1, f); }

TEST_F(FileHandles, OpeningMapsTheSystemsRefusals) {
    // Mode 0700 gives the owner full rights, so the refusals below come from its being a folder
    // and not from missing permission.
    ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0700), 0);
    WriteDisk(dir.File("plain"), Pattern(4));
    const OpenRefusal cases[] = {
        {"read missing", OpenRead, "missing", VelmoraFileNotFound},
        {"write missing", OpenWrite, "missing", VelmoraFileNotFound},
        {"create in missing folder", Create, "missing/new", VelmoraFileNotFound},
        {"read under a file", OpenRead, "plain/x", VelmoraFileNotFound},
        {"read a folder", OpenRead, "folder", VelmoraAccessDenied},
        {"write a folder", OpenWrite, "folder", VelmoraAccessDenied},
        {"create over a folder", Create, "folder", VelmoraAccessDenied},
    };
    for (const OpenRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        HostFile file = 99;
        EXPECT_EQ(c.open(dir.File(c.target).c_str(), &file), c.expected);
        // A refused open overwrites the 99 with 0, a handle that the operations in kHandleOps
        // refuse, so a caller that ignores the status is not left with an old number.
        EXPECT_EQ(file, 0u);
    }
}

TEST_F(FileHandles, UnreadableFileIsAccessDenied) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    WriteDisk(dir.File("locked"), Pattern(4));
    // Takes the rights from the owner too. The mode can stay so, since deleting a file takes
    // rights on its folder and not on the file.
    ASSERT_EQ(::chmod(dir.File("locked").c_str(), 0), 0);
    HostFile file = 0;
    EXPECT_EQ(HostFileOpenRead(dir.File("locked").c_str(), &file), VelmoraAccessDenied);
    EXPECT_EQ(HostFileOpenWrite(dir.File("locked").c_str(), &file), VelmoraAccessDenied);
    EXPECT_EQ(HostFileCreate(dir.File("locked").c_str(), 1, &file), VelmoraAccessDenied);
}

TEST_F(FileHandles, BadArgumentsAreRefused) {
    HostFile file = 99;
    EXPECT_EQ(HostFileOpenRead(nullptr, &file), VelmoraBadArgument);
    EXPECT_EQ(file, 0u);
    EXPECT_EQ(HostFileOpenRead("", &file), VelmoraBadArgument);
    // No file x exists, yet the answer is a bad argument and not a missing file: the null pointer
    // has to be refused before the path's absence is reported.
    EXPECT_EQ(HostFileOpenWrite(dir.File("x").c_str(), nullptr), VelmoraBadArgument);
    EXPECT_EQ(HostFileCreate(nullptr, 1, &file), VelmoraBadArgument);
    for (uint16_t mode : {0, 2, 0xFFFF}) {
        EXPECT_EQ(HostFileCreate(dir.File("new").c_str(), mode, &file), VelmoraBadArgument) << mode;
        EXPECT_EQ(file, 0u);
    }
    EXPECT_FALSE(velmoratest::ExistsOnDisk(dir.File("new"))) << "a refused create made a file";
    // The handle is 0 by now and so is bad as well; the null pointer has to win over it.
    EXPECT_EQ(HostFileSize(file, nullptr), VelmoraBadArgument);
    EXPECT_EQ(HostFileDelete(nullptr), VelmoraBadArgument);
}

TEST_F(FileHandles, OpenReadIsReadOnly) {
    WriteDisk(dir.File("a"), Pattern(8));
    HostFile file = 0;
    ASSERT_EQ(HostFileOpenRead(dir.File("a").c_str(), &file), 0);
    const uint8_t bytes[3] = {9, 9, 9};
    EXPECT_EQ(HostFileWrite(file, bytes, 3), VelmoraAccessDenied);
    EXPECT_EQ(HostFileClose(file), 0);
    EXPECT_EQ(ReadDisk(dir.File("a")), Pattern(8));
}

TEST_F(FileHandles, CreateTruncatesAndOpenWriteKeepsContent) {
    WriteDisk(dir.File("kept"), Pattern(100));
    WriteDisk(dir.File("truncated"), Pattern(100));
    HostFile kept = 0, truncated = 0;
    ASSERT_EQ(HostFileOpenWrite(dir.File("kept").c_str(), &kept), 0);
    ASSERT_EQ(HostFileCreate(dir.File("truncated").c_str(), 1, &truncated), 0);
    uint32_t size = 0;
    EXPECT_EQ(HostFileSize(kept, &size), 0);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(HostFileSize(truncated, &size), 0);
    EXPECT_EQ(size, 0u);

    const uint8_t mark[2] = {0xAA, 0xBB};
    ASSERT_EQ(HostFileSeek(kept, 50), 0);
    ASSERT_EQ(HostFileWrite(kept, mark, 2), 0);
    // Written without a seek: a new file starts at position 0, so these two bytes become its whole
    // content.
    ASSERT_EQ(HostFileWrite(truncated, mark, 2), 0);
    // Created files are readable too, as a temporary file must be.
    uint8_t back[2] = {};
    ASSERT_EQ(HostFileSeek(truncated, 0), 0);
    ASSERT_EQ(HostFileRead(truncated, back, 2), 0);
    EXPECT_EQ(back[1], 0xBB);
    EXPECT_EQ(HostFileClose(kept), 0);
    EXPECT_EQ(HostFileClose(truncated), 0);

    Bytes expected = Pattern(100);
    expected[50] = 0xAA;
    expected[51] = 0xBB;
    EXPECT_EQ(ReadDisk(dir.File("kept")), expected);
    EXPECT_EQ(ReadDisk(dir.File("truncated")), (Bytes{0xAA, 0xBB}));
}

TEST_F(FileHandles, DeleteRemovesAndReportsMissing) {
    WriteDisk(dir.File("gone"), Pattern(1));
    EXPECT_EQ(HostFileDelete(dir.File("gone").c_str()), 0);
    EXPECT_FALSE(velmoratest::ExistsOnDisk(dir.File("gone")));
    EXPECT_EQ(HostFileDelete(dir.File("gone").c_str()), VelmoraFileNotFound);
}

// Threads importing different files at once each see their own file whole.
TEST_F(FileHandles, ThreadsUseTheirOwnFiles) {
    constexpr int kThreads = 8;
    // A multiple of neither call size, so both loops end in a short call: 62 bytes after 307
    // writes of 977, and 1 byte after 25000 reads of 12.
    constexpr size_t kSize = 300001;
    // Starts as a failure, so that a thread that stores nothing does not pass. Each thread writes
    // its own element, so no lock is needed.
    std::vector<Status> results(kThreads, 0xFFFF);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is held by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            const std::string path = dir.File("thread" + std::to_string(t));
            const Bytes data = Pattern(kSize, static_cast<uint8_t>(t * 3));
            HostFile file = 0;
            Status status = HostFileCreate(path.c_str(), 1, &file);
            for (size_t at = 0; status == 0 && at < kSize; at += 977)
                status =
                    HostFileWrite(file, data.data() + at, static_cast<uint32_t>(std::min<size_t>(977, kSize - at)));
            if (status == 0) status = HostFileSeek(file, 0);
            Bytes back(kSize);
            for (size_t at = 0; status == 0 && at < kSize; at += 12)
                status = HostFileRead(file, back.data() + at, static_cast<uint32_t>(std::min<size_t>(12, kSize - at)));
            // Closes even after a failure, so that a broken call does not also show up as a leaked
            // file; the first failure is the one kept.
            const Status closed = HostFileClose(file);
            if (status == 0) status = closed;
            // Marks of the test's own: 0xEEEE when the bytes read back through the handle differ,
            // 0xDDDD when those on disk do.
            if (status == 0 && back != data) status = 0xEEEE;
            if (status == 0 && ReadDisk(path) != data) status = 0xDDDD;
            results[t] = status;
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[t], 0) << "thread " << t;
}

// A caller that closes a handle while its other threads still use it gets,
// on each call, the file's bytes or the refusal of a closed handle: never
// the bytes of a file opened after it, another status or a crash.
TEST_F(FileHandles, ThreadsUsingAHandleAsItClosesGetItsBytesOrARefusal) {
    constexpr int kThreads = 4;
    // Different fill bytes tell the files apart: a 0x55 read through the old handle came from the
    // file opened later.
    WriteDisk(dir.File("closed"), Bytes(1000, 0xAA));
    WriteDisk(dir.File("next"), Bytes(1000, 0x55));
    HostFile file = 0;
    ASSERT_EQ(HostFileOpenRead(dir.File("closed").c_str(), &file), 0);
    std::atomic<int> started{0};
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            started.fetch_add(1);
            for (uint32_t i = 0;; ++i) {
                // Another thread's read may come between this seek and read,
                // and leave the position at the end.
                uint8_t byte = 0;
                const Status seek = HostFileSeek(file, i % 1000);
                const Status read = HostFileRead(file, &byte, 1);
                // Both must be refused to end the loop. A close between the two gives a good seek
                // and a refused read, which is allowed, and the next round ends it.
                if (seek == VelmoraBadFileHandle && read == VelmoraBadFileHandle) break;
                if ((seek != 0 && seek != VelmoraBadFileHandle) ||
                    (read != 0 && read != VelmoraBadFileHandle && read != VelmoraEndOfFile) ||
                    (read == 0 && byte != 0xAA))
                    ++wrong[t];
            }
        });
    }
    while (started.load() < kThreads) std::this_thread::yield();
    EXPECT_EQ(HostFileClose(file), 0);
    HostFile next = 0;
    // Opened while the threads may still be calling, so that there is a newer file which the old
    // handle could wrongly reach.
    ASSERT_EQ(HostFileOpenRead(dir.File("next").c_str(), &next), 0);
    // Joined before next is closed, so that it stays open for as long as the old handle is in use.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(HostFileClose(next), 0);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
