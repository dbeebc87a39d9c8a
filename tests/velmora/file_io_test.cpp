// Buffered reads, writes and seeks: what reaches the disk and what comes
// back must be the same bytes whatever the sizes and positions of the
// calls, in particular around the edges of the library's buffer.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/velmora/disk_files.h"
#include "tests/velmora/file_calls.h"
#include "velmora/velmora.h"

namespace {

using velmoratest::Bytes;
using velmoratest::Pattern;
using velmoratest::ReadDisk;
using velmoratest::WriteDisk;

constexpr uint32_t kWindow = 64 * 1024;    // the library's buffer
constexpr uint32_t kDirect = kWindow / 4;  // from here on a call's bytes bypass it

class FileIO : public ::testing::Test {
protected:
    void TearDown() override {
        if (file_ != 0) { EXPECT_EQ(HostFileClose(file_), 0); }
        EXPECT_EQ(VelmoraOpenFileCount(), 0u);
    }

    HostFile Create(const std::string& name) {
        EXPECT_EQ(HostFileCreate(dir.File(name).c_str(), 1, &file_), 0);
        return file_;
    }
    HostFile OpenRead(const std::string& name) {
        EXPECT_EQ(HostFileOpenRead(dir.File(name).c_str(), &file_), 0);
        return file_;
    }
    HostFile OpenWrite(const std::string& name) {
        EXPECT_EQ(HostFileOpenWrite(dir.File(name).c_str(), &file_), 0);
        return file_;
    }
    Status Close() {
        const Status status = HostFileClose(file_);
        file_ = 0;
        return status;
    }
    uint32_t Size() {
        uint32_t size = 0;
        EXPECT_EQ(HostFileSize(file_, &size), 0);
        return size;
    }
    Status WriteAt(uint32_t offset, const Bytes& bytes) { return velmoratest::WriteAt(file_, offset, bytes); }
    Bytes ReadAt(uint32_t offset, uint32_t count) { return velmoratest::ReadAt(file_, offset, count); }

    testsupport::TempDir dir;
    HostFile file_ = 0;
};

// Write sizes and read sizes that fall short of, hit and straddle the
// buffer, and odd ones that drift across its edges.
const uint32_t kChunkSizes[] = {1, 12, 4093, kDirect - 1, kDirect, 32014, kWindow - 1, kWindow, kWindow + 1, 150001};
constexpr size_t kFileSize = 3 * kWindow + 12345;

TEST_F(FileIO, ChunkedWritesAndReadsRoundTrip) {
    const Bytes data = Pattern(kFileSize);
    for (uint32_t writeChunk : kChunkSizes) {
        SCOPED_TRACE("write chunk " + std::to_string(writeChunk));
        Create("roundtrip");
        for (size_t at = 0; at < data.size(); at += writeChunk) {
            const auto n = static_cast<uint32_t>(std::min<size_t>(writeChunk, data.size() - at));
            ASSERT_EQ(HostFileWrite(file_, data.data() + at, n), 0);
        }
        EXPECT_EQ(Size(), kFileSize);
        ASSERT_EQ(Close(), 0);
        ASSERT_EQ(ReadDisk(dir.File("roundtrip")), data);

        for (uint32_t readChunk : kChunkSizes) {
            SCOPED_TRACE("read chunk " + std::to_string(readChunk));
            OpenRead("roundtrip");
            Bytes back(data.size());
            for (size_t at = 0; at < back.size(); at += readChunk) {
                const auto n = static_cast<uint32_t>(std::min<size_t>(readChunk, back.size() - at));
                ASSERT_EQ(HostFileRead(file_, back.data() + at, n), 0) << "at " << at;
            }
            EXPECT_EQ(back, data);
            ASSERT_EQ(Close(), 0);
        }
    }
}

// A directory reader jumps about, 12 bytes at a time, backwards as well.
TEST_F(FileIO, SeeksAnywhereThenReadsTheRightBytes) {
    const Bytes data = Pattern(kFileSize);
    WriteDisk(dir.File("seek"), data);
    OpenRead("seek");
    const uint32_t offsets[] = {0,
                                8,
                                kWindow - 6,
                                kWindow - 12,
                                5,
                                2 * kWindow + 1,
                                kWindow,
                                17,
                                static_cast<uint32_t>(kFileSize - 12),
                                3 * kWindow - 1};
    for (uint32_t offset : offsets) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(ReadAt(offset, 12), Bytes(data.begin() + offset, data.begin() + offset + 12));
    }
}

TEST_F(FileIO, ReadsBackWritesNotYetFlushed) {
    Create("pending");
    const Bytes data = Pattern(kWindow + 500);
    ASSERT_EQ(WriteAt(0, data), 0);
    EXPECT_EQ(ReadAt(kWindow - 10, 20), Bytes(data.begin() + kWindow - 10, data.begin() + kWindow + 10));
    EXPECT_EQ(ReadAt(0, static_cast<uint32_t>(data.size())), data);
}

// A 12-byte write has not reached the disk yet, and the size counts it.
TEST_F(FileIO, SizeCountsPendingWrites) {
    Create("size");
    EXPECT_EQ(Size(), 0u);
    ASSERT_EQ(WriteAt(0, Pattern(12)), 0);
    EXPECT_EQ(Size(), 12u);
    ASSERT_EQ(WriteAt(4, Pattern(3)), 0);
    EXPECT_EQ(Size(), 12u) << "a rewrite inside the file grew it";
    ASSERT_EQ(WriteAt(kWindow * 2, Pattern(7)), 0);
    EXPECT_EQ(Size(), kWindow * 2 + 7);
}

// The import writes a placeholder header, appends a lot behind it, rewrites
// the header in place and appends again.
TEST_F(FileIO, RewritesEarlierBytesInPlaceThenAppends) {
    Create("document");
    Bytes expected = Pattern(2, 0x10);
    ASSERT_EQ(WriteAt(0, expected), 0);
    const Bytes placeholder(38, 0);
    ASSERT_EQ(HostFileWrite(file_, placeholder.data(), 38), 0);
    expected.insert(expected.end(), placeholder.begin(), placeholder.end());
    const Bytes pixels = Pattern(2 * kWindow + 999, 0x20);
    for (size_t at = 0; at < pixels.size(); at += 1001) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(1001, pixels.size() - at));
        ASSERT_EQ(HostFileWrite(file_, pixels.data() + at, n), 0);
    }
    expected.insert(expected.end(), pixels.begin(), pixels.end());

    const Bytes header = Pattern(38, 0x30);
    ASSERT_EQ(WriteAt(2, header), 0);
    std::copy(header.begin(), header.end(), expected.begin() + 2);
    const uint32_t end = Size();
    ASSERT_EQ(end, expected.size());
    const Bytes table = Pattern(6 + 3 * 256, 0x40);
    ASSERT_EQ(WriteAt(end, table), 0);
    expected.insert(expected.end(), table.begin(), table.end());

    EXPECT_EQ(ReadAt(0, 40), Bytes(expected.begin(), expected.begin() + 40));
    ASSERT_EQ(Close(), 0);
    EXPECT_EQ(ReadDisk(dir.File("document")), expected);
}

TEST_F(FileIO, RewritesInPlaceInAnExistingFile) {
    Bytes expected = Pattern(kFileSize);
    WriteDisk(dir.File("existing"), expected);
    OpenWrite("existing");
    const Bytes patch = Pattern(kWindow + 3, 0x55);
    const uint32_t offset = kWindow - 1;
    ASSERT_EQ(WriteAt(offset, patch), 0);
    std::copy(patch.begin(), patch.end(), expected.begin() + offset);
    ASSERT_EQ(WriteAt(7, Bytes{1, 2, 3}), 0);
    std::copy_n(Bytes{1, 2, 3}.begin(), 3, expected.begin() + 7);
    // The window written at 7 holds none of the file's bytes before them:
    // small reads from before, inside and across them.
    for (const auto& [from, count] : {std::pair<uint32_t, uint32_t>{0, 7}, {5, 10}, {8, 2}, {9, 100}}) {
        EXPECT_EQ(ReadAt(from, count), Bytes(expected.begin() + from, expected.begin() + from + count))
            << from << " + " << count;
    }
    EXPECT_EQ(Size(), kFileSize);
    EXPECT_EQ(ReadAt(0, static_cast<uint32_t>(kFileSize)), expected);
    ASSERT_EQ(Close(), 0);
    EXPECT_EQ(ReadDisk(dir.File("existing")), expected);
}

TEST_F(FileIO, WritingPastTheEndLeavesZeros) {
    Create("gap");
    ASSERT_EQ(WriteAt(1000, Bytes{7, 7}), 0);
    EXPECT_EQ(Size(), 1002u);
    Bytes expected(1002, 0);
    expected[1000] = expected[1001] = 7;
    EXPECT_EQ(ReadAt(0, 1002), expected);
    ASSERT_EQ(Close(), 0);
    EXPECT_EQ(ReadDisk(dir.File("gap")), expected);
}

// Another program shortens the file under an open handle; a write past the
// new end leaves zeros before it, as the system does, and no stale bytes of
// the buffer.
TEST_F(FileIO, WritingAfterSomeoneElseShortenedTheFileLeavesZeros) {
    WriteDisk(dir.File("shortened"), Pattern(2 * kWindow));
    OpenWrite("shortened");
    EXPECT_EQ(ReadAt(0, 12), Pattern(12));  // the buffer now holds the file's first bytes
    ASSERT_EQ(::truncate(dir.File("shortened").c_str(), 10), 0);
    const uint32_t at = kWindow + 4464;
    ASSERT_EQ(WriteAt(at, Bytes{7, 7, 7}), 0);
    Bytes expected = Pattern(10);
    expected.resize(at, 0);
    expected.insert(expected.end(), {7, 7, 7});
    EXPECT_EQ(ReadAt(kWindow, at + 3 - kWindow), Bytes(expected.begin() + kWindow, expected.end()));
    ASSERT_EQ(Close(), 0);
    EXPECT_EQ(ReadDisk(dir.File("shortened")), expected);
}

TEST_F(FileIO, ReadPastTheEndIsEndOfFile) {
    WriteDisk(dir.File("short"), Pattern(kWindow + 12));
    OpenRead("short");
    uint8_t buffer[kWindow + 13];
    struct Case {
        uint32_t offset, count;
        Status expected;
    };
    const Case cases[] = {
        {0, kWindow + 12, 0},
        {0, kWindow + 13, VelmoraEndOfFile},
        {kWindow, 12, 0},
        {kWindow, 13, VelmoraEndOfFile},
        {kWindow + 12, 1, VelmoraEndOfFile},
        {kWindow + 12, 0, 0},
        {0xFFFFFFFF, 1, VelmoraEndOfFile},
        {5, 0xFFFFFFFF, VelmoraEndOfFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " + " + std::to_string(c.count));
        ASSERT_EQ(HostFileSeek(file_, c.offset), 0);
        EXPECT_EQ(HostFileRead(file_, buffer, c.count), c.expected);
    }
    // The file is still usable after a failed read.
    const Bytes head = Pattern(7);
    EXPECT_EQ(ReadAt(3, 4), Bytes(head.begin() + 3, head.end()));
}

TEST_F(FileIO, NothingMayPassFourGiB) {
    Create("huge");
    const Bytes bytes = Pattern(32);
    EXPECT_EQ(WriteAt(0xFFFFFFFF, Bytes{1}), VelmoraFileTooLarge);
    EXPECT_EQ(WriteAt(0xFFFFFFF0, bytes), VelmoraFileTooLarge);
    ASSERT_EQ(HostFileSeek(file_, 100), 0);
    EXPECT_EQ(HostFileWrite(file_, bytes.data(), 0xFFFFFFF0), VelmoraFileTooLarge);
    EXPECT_EQ(Size(), 0u) << "a refused write changed the file";
    ASSERT_EQ(Close(), 0);
    EXPECT_TRUE(ReadDisk(dir.File("huge")).empty());
}

TEST_F(FileIO, ALastByteJustBelowFourGiBIsAllowed) {
    Create("sparse");
    const Status status = WriteAt(0xFFFFFFF0, Pattern(15));
    if (status == VelmoraWriteError) GTEST_SKIP() << "the file system holds no sparse 4 GiB file";
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Size(), 0xFFFFFFFFu);
    EXPECT_EQ(ReadAt(0xFFFFFFF0, 15), Pattern(15));
    const Status closed = Close();
    ASSERT_EQ(HostFileDelete(dir.File("sparse").c_str()), 0);
    if (closed == VelmoraWriteError || closed == VelmoraFileTooLarge)
        GTEST_SKIP() << "the file system holds no sparse 4 GiB file";
    EXPECT_EQ(closed, 0);
}

// The system refuses the flush at close (the file-size limit stands in for a
// full disk): close reports it and still releases the handle.
TEST_F(FileIO, CloseReportsAFailedFlushAndStillReleases) {
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    ::signal(SIGXFSZ, SIG_IGN);
    HostFile file = Create("limited");
    ASSERT_EQ(WriteAt(0, Pattern(5000)), 0);
    struct rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Status status = Close();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_NE(status, 0) << "a lost flush reported as success";
    EXPECT_EQ(VelmoraOpenFileCount(), 0u);
    EXPECT_EQ(HostFileClose(file), VelmoraBadFileHandle);
}

TEST_F(FileIO, NullBuffersAreRefusedUnlessEmpty) {
    Create("null");
    EXPECT_EQ(HostFileWrite(file_, nullptr, 0), 0);
    EXPECT_EQ(HostFileRead(file_, nullptr, 0), 0);
    EXPECT_EQ(HostFileWrite(file_, nullptr, 4), VelmoraBadArgument);
    ASSERT_EQ(WriteAt(0, Pattern(4)), 0);
    ASSERT_EQ(HostFileSeek(file_, 0), 0);
    EXPECT_EQ(HostFileRead(file_, nullptr, 4), VelmoraBadArgument);
}

// Calls of every size that matters to the buffer (below, at and above the
// size from which bytes bypass it, and the buffer's own), mostly one after
// the other as a writer or reader goes and sometimes anywhere, past the end
// too, checked call by call against a plain array and at the end against
// the disk.
TEST_F(FileIO, ARandomMixOfCallsMatchesAPlainArray) {
    velmoratest::RandomCalls calls;
    calls.sizes = {1, 12, 307, 4093, kDirect - 1, kDirect, 32014, kWindow - 1, kWindow, kWindow + 1, 150001};
    calls.calls = 3000;
    calls.seed = 20261224;
    calls.readOnlyFrom = 16 * kWindow;
    calls.seek = [](uint32_t position, uint32_t size, const velmoratest::Pick& pick) -> std::optional<uint32_t> {
        if (pick(4) != 0) return std::nullopt;
        // Back a little, as a writer goes back to fill in a header; to a
        // window edge; or anywhere up to a little past the end.
        switch (pick(3)) {
        case 0: return position - std::min(position, pick(kWindow + 100));
        case 1: return std::max(pick(size / kWindow + 1) * kWindow, 1u) + pick(3) - 1;
        default: return pick(size + 3000);
        }
    };
    Create("mixed");
    Bytes model;
    ASSERT_NO_FATAL_FAILURE(velmoratest::RunRandomCalls(file_, model, 0, calls));
    ASSERT_EQ(Close(), 0);
    EXPECT_EQ(ReadDisk(dir.File("mixed")), model);
}

}  // namespace
