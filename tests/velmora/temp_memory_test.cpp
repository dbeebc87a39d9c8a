// A temporary file keeps its first VelmoraTempFileMemoryBytes in memory: the
// file of its name stays empty until a write would take it past that, then
// receives every byte and is buffered as any other.  Whichever side of that
// size a call falls on, the handle must give back what was written, with
// the statuses, limits, faults and accounting of any file.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/velmora/disk_files.h"
#include "tests/velmora/file_calls.h"
#include "velmora/velmora.h"

namespace {

using velmoratest::Bytes;
using velmoratest::Pattern;
using velmoratest::ReadDisk;

constexpr uint32_t kLimit = VelmoraTempFileMemoryBytes;

class TempMemory : public ::testing::Test {
protected:
    void SetUp() override {
        char path[256];
        ASSERT_EQ(HostFileCreateTemp(0, "~tiff", 0, path, 255, &file_), 0);
        path_ = path;
    }
    void TearDown() override {
        if (file_ != 0) { EXPECT_EQ(HostFileClose(file_), 0); }
        EXPECT_EQ(VelmoraOpenFileCount(), 0u);
        if (!path_.empty()) (void)HostFileDelete(path_.c_str());
        EXPECT_TRUE(dir.Entries().empty());
    }

    Status WriteAt(uint32_t offset, const Bytes& bytes) { return velmoratest::WriteAt(file_, offset, bytes); }
    Bytes ReadAt(uint32_t offset, uint32_t count) { return velmoratest::ReadAt(file_, offset, count); }
    uint32_t Size() {
        uint32_t size = 0;
        EXPECT_EQ(HostFileSize(file_, &size), 0);
        return size;
    }
    // What the file of the name holds, past the library.
    off_t DiskSize() const {
        struct stat info {};
        EXPECT_EQ(::stat(path_.c_str(), &info), 0);
        return info.st_size;
    }
    Status Close() {
        const Status status = HostFileClose(file_);
        file_ = 0;
        return status;
    }

    testsupport::TempDir dir;
    HostFile file_ = 0;
    std::string path_;
};

TEST_F(TempMemory, BelowTheLimitTheBytesStayInMemoryAndTheNameIsHeld) {
    const Bytes rows = Pattern(kLimit);
    ASSERT_EQ(WriteAt(0, rows), 0);
    EXPECT_EQ(Size(), kLimit);
    EXPECT_EQ(DiskSize(), 0) << "the bytes went to the disk below the limit";
    EXPECT_EQ(ReadAt(0, kLimit), rows);
    EXPECT_EQ(VelmoraOpenFileCount(), 1u);

    // Another temporary file never gets the name, which is on the disk.
    char other[256];
    HostFile second = 0;
    ASSERT_EQ(HostFileCreateTemp(0, "~tiff", 0, other, 255, &second), 0);
    EXPECT_NE(path_, other);
    EXPECT_EQ(HostFileClose(second), 0);
    EXPECT_EQ(HostFileDelete(other), 0);

    EXPECT_EQ(Close(), 0);
    EXPECT_EQ(HostFileDelete(path_.c_str()), 0);
    path_.clear();
}

// Writes that end at, just past and well past the limit, alone or
// straddling it: past it the file of the name holds every byte written.
TEST_F(TempMemory, TheWritePastTheLimitPutsEveryByteOnTheDisk) {
    struct Case {
        const char* name;
        uint32_t before;  // bytes written first, up to the limit
        uint32_t then;    // the next write, which passes it
    };
    const Case cases[] = {
        {"one byte past a full memory", kLimit, 1},
        {"a row across the limit", kLimit - 100, 307},
        {"a large write across it", kLimit / 2, kLimit},
        {"the first write, past it", 0, kLimit + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const Bytes first = Pattern(c.before, 1);
        const Bytes second = Pattern(c.then, 2);
        ASSERT_EQ(WriteAt(0, first), 0);
        EXPECT_EQ(DiskSize(), 0);
        ASSERT_EQ(HostFileWrite(file_, second.data(), c.then), 0);
        Bytes all = first;
        all.insert(all.end(), second.begin(), second.end());
        EXPECT_EQ(Size(), all.size());
        EXPECT_GE(DiskSize(), off_t{c.before});
        // Reads on both sides of the limit and across it.
        EXPECT_EQ(ReadAt(0, static_cast<uint32_t>(all.size())), all);
        const uint32_t across = std::min<uint32_t>(kLimit - 50, static_cast<uint32_t>(all.size()) - 1);
        const uint32_t count = std::min<uint32_t>(100, static_cast<uint32_t>(all.size()) - across);
        EXPECT_EQ(ReadAt(across, count), Bytes(all.begin() + across, all.begin() + across + count));
        ASSERT_EQ(Close(), 0);
        EXPECT_EQ(ReadDisk(path_), all);
    }
}

TEST_F(TempMemory, GapsReadAsZerosOnBothSidesOfTheLimit) {
    Bytes model(kLimit + 1003, 0);
    const Bytes near = Pattern(5);
    const Bytes far = Pattern(3, 9);
    std::copy(near.begin(), near.end(), model.begin() + 10);
    std::copy(far.begin(), far.end(), model.begin() + kLimit + 1000);

    ASSERT_EQ(WriteAt(10, near), 0);
    EXPECT_EQ(ReadAt(0, 15), Bytes(model.begin(), model.begin() + 15));
    // Past the limit, leaving a gap that spans it.
    ASSERT_EQ(WriteAt(kLimit + 1000, far), 0);
    EXPECT_EQ(Size(), model.size());
    EXPECT_EQ(ReadAt(0, static_cast<uint32_t>(model.size())), model);
    ASSERT_EQ(Close(), 0);
    EXPECT_EQ(ReadDisk(path_), model);
}

TEST_F(TempMemory, ReadsPastTheEndAndPastFourGiBAreRefusedInMemoryToo) {
    ASSERT_EQ(WriteAt(0, Pattern(1000)), 0);
    Bytes back(1001);
    ASSERT_EQ(HostFileSeek(file_, 0), 0);
    EXPECT_EQ(HostFileRead(file_, back.data(), 1001), VelmoraEndOfFile);
    ASSERT_EQ(HostFileSeek(file_, 1000), 0);
    EXPECT_EQ(HostFileRead(file_, back.data(), 1), VelmoraEndOfFile);
    EXPECT_EQ(WriteAt(0xFFFFFFF0u, Pattern(16)), VelmoraFileTooLarge);
    EXPECT_EQ(Size(), 1000u);
    EXPECT_EQ(DiskSize(), 0) << "a refused write spilled the file";
    EXPECT_EQ(ReadAt(0, 1000), Pattern(1000));
}

// A fault injected into the write that would pass the limit leaves the file
// in memory, whole; the next write goes on from there.
TEST_F(TempMemory, AFailedWriteAtTheLimitLosesNothing) {
    ASSERT_EQ(WriteAt(0, Pattern(kLimit - 10)), 0);
    VelmoraResetCalls();
    VelmoraFailCall(VelmoraOpFileWrite, 1, VelmoraWriteError);
    const Bytes tail = Pattern(20, 3);
    EXPECT_EQ(HostFileWrite(file_, tail.data(), 20), VelmoraWriteError);
    EXPECT_EQ(VelmoraFaultFired(), 1);
    VelmoraClearFault();
    EXPECT_EQ(Size(), kLimit - 10);
    EXPECT_EQ(DiskSize(), 0);
    ASSERT_EQ(HostFileWrite(file_, tail.data(), 20), 0);
    EXPECT_EQ(ReadAt(kLimit - 10, 20), tail);
    EXPECT_EQ(ReadAt(0, kLimit - 10), Pattern(kLimit - 10));
    ASSERT_EQ(Close(), 0);
    EXPECT_EQ(ReadDisk(path_).size(), kLimit + 10);
}

// The disk refuses the bytes kept in memory (the file-size limit stands in
// for a full disk): the write says so and the bytes stay readable.
TEST_F(TempMemory, ADiskThatRefusesTheSpillFailsTheWriteAndKeepsTheBytes) {
    ASSERT_EQ(WriteAt(0, Pattern(kLimit)), 0);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Bytes more = Pattern(1, 4);
    const Status status = HostFileWrite(file_, more.data(), 1);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_NE(status, 0) << "a lost spill reported as success";
    EXPECT_EQ(Size(), kLimit);
    EXPECT_EQ(ReadAt(0, kLimit), Pattern(kLimit));
    // Room again: the same write now spills.
    ASSERT_EQ(HostFileWrite(file_, more.data(), 1), 0);
    EXPECT_EQ(ReadAt(kLimit, 1), more);
    ASSERT_EQ(Close(), 0);
    EXPECT_EQ(ReadDisk(path_).size(), kLimit + 1);
}

// Deleted while open, in memory, the file still spills (into the removed
// file) and reads back; close then releases everything.
TEST_F(TempMemory, DeletedWhileOpenItStillWorksOnBothSidesOfTheLimit) {
    ASSERT_EQ(WriteAt(0, Pattern(1000)), 0);
    ASSERT_EQ(HostFileDelete(path_.c_str()), 0);
    EXPECT_TRUE(dir.Entries().empty());
    ASSERT_EQ(WriteAt(1000, Pattern(kLimit, 5)), 0);
    EXPECT_EQ(ReadAt(0, 1000), Pattern(1000));
    EXPECT_EQ(ReadAt(1000, kLimit), Pattern(kLimit, 5));
    EXPECT_EQ(Close(), 0);
    EXPECT_EQ(HostFileDelete(path_.c_str()), VelmoraFileNotFound);
    path_.clear();
}

// Calls of many sizes anywhere near the limit, checked call by call against
// a plain array and at the end against the disk.
TEST_F(TempMemory, ARandomMixOfCallsAroundTheLimitMatchesAPlainArray) {
    velmoratest::RandomCalls calls;
    calls.sizes = {1, 307, 4093, 16384, 65535, 65536, 65537, 150001};
    calls.calls = 400;
    calls.seed = 20261225;
    calls.seek = [](uint32_t, uint32_t, const velmoratest::Pick& pick) -> std::optional<uint32_t> {
        if (pick(3) != 0) return std::nullopt;
        return kLimit - 250000 + pick(500000);
    };
    const uint32_t start = kLimit - 200000;
    Bytes model = Pattern(start, 7);
    ASSERT_EQ(WriteAt(0, model), 0);
    ASSERT_NO_FATAL_FAILURE(velmoratest::RunRandomCalls(file_, model, start, calls));
    ASSERT_GT(model.size(), kLimit) << "the calls never passed the limit";
    ASSERT_EQ(Close(), 0);
    EXPECT_EQ(ReadDisk(path_), model);
}

}  // namespace
