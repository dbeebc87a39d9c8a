// Source views: a registered name opens the file with another first
// directory in its header, in the file's byte order, whatever pieces the
// header is read in; view names never reach the file system; views come
// and go safely from many threads.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/velmora/disk_files.h"
#include "velmora/velmora.h"

namespace {

using velmoratest::Bytes;

// A header in the given order whose first directory is at 8, then 24
// bytes that stand for the rest of the file.
Bytes TiffBytes(char order) {
    // Bytes 0 and 1 repeat the order mark, 2 and 3 hold the number 42, and 4 to 7 the directory
    // offset 8. With 'I' the low byte comes first, putting 42 at index 2 and 8 at index 4; with
    // 'M' it comes last, at indexes 3 and 7.
    Bytes bytes = {static_cast<uint8_t>(order), static_cast<uint8_t>(order), 0, 0, 0, 0, 0, 0};
    bytes[order == 'I' ? 2 : 3] = 42;
    bytes[order == 'I' ? 4 : 7] = 8;
    for (uint8_t i = 0; i < 24; ++i) bytes.push_back(static_cast<uint8_t>(0xA0 + i));
    return bytes;
}

class SourceView : public ::testing::Test {
protected:
    // Each test has to close its files and remove its views, or the counts here fail.
    void TearDown() override {
        EXPECT_EQ(VelmoraOpenFileCount(), 0u);
        EXPECT_EQ(VelmoraSourceViewCount(), 0u);
    }
    std::string Add(const std::string& path, uint32_t firstDirectory) {
        // Prefilled so that a call which writes nothing gives back a name that was never
        // registered.
        char name[64] = "garbage";
        EXPECT_EQ(VelmoraAddSourceView(path.c_str(), firstDirectory, name, sizeof name), 0);
        return name;
    }
    // The view's bytes, read through the host in pieces of `piece` bytes.
    Bytes ReadThrough(const std::string& name, uint32_t piece) {
        // piece must not be 0, or the loop below would never advance.
        HostFile file = 0;
        EXPECT_EQ(HostFileOpenRead(name.c_str(), &file), 0);
        uint32_t size = 0;
        EXPECT_EQ(HostFileSize(file, &size), 0);
        Bytes bytes(size);
        for (uint32_t at = 0; at < size; at += piece) {
            // A read past the end is refused, not shortened, so the last piece is cut to what is
            // left: 32 bytes in pieces of 5 end with a read of 2. An empty file is never read at
            // all.
            const uint32_t n = std::min(piece, size - at);
            EXPECT_EQ(HostFileRead(file, bytes.data() + at, n), 0);
        }
        EXPECT_EQ(HostFileClose(file), 0);
        return bytes;
    }
    testsupport::TempDir dir;
};

TEST_F(SourceView, HeaderGivesTheViewsDirectoryInTheFilesOrder) {
    struct Case {
        char order;
        uint32_t piece;
    };
    // Pieces of 3, 5 and 6 split the offset in bytes 4 to 7 between two reads, pieces of 1 fetch
    // it byte by byte, and 32 takes the file whole. The replacement must come out the same each
    // time.
    for (const Case c :
         {Case{'I', 1}, Case{'I', 3}, Case{'I', 6}, Case{'I', 32}, Case{'M', 1}, Case{'M', 5}, Case{'M', 32}}) {
        SCOPED_TRACE(std::string(1, c.order) + " in pieces of " + std::to_string(c.piece));
        const std::string path = dir.File("page.tif");
        const Bytes original = TiffBytes(c.order);
        velmoratest::WriteDisk(path, original);
        const std::string name = Add(path, 0x01020304);
        Bytes expected = original;
        // The four bytes of 0x01020304 all differ, so a wrong byte order or a misplaced byte
        // cannot go unnoticed.
        const Bytes offset = c.order == 'I' ? Bytes{4, 3, 2, 1} : Bytes{1, 2, 3, 4};
        std::copy(offset.begin(), offset.end(), expected.begin() + 4);
        EXPECT_EQ(ReadThrough(name, c.piece), expected);
        EXPECT_EQ(velmoratest::ReadDisk(path), original) << "the file itself is unchanged";
        EXPECT_EQ(VelmoraRemoveSourceView(name.c_str()), 0);
    }
}

TEST_F(SourceView, NamesNeverReachTheFileSystem) {
    const std::string path = dir.File("page.tif");
    velmoratest::WriteDisk(path, TiffBytes('I'));
    const std::string name = Add(path, 16);
    // A search with rfind from position 0 can match only at the start, so 0 means that the name
    // begins with the prefix.
    EXPECT_EQ(name.rfind(VELMORA_SOURCE_VIEW_PREFIX, 0), 0u);
    HostFile file = 0;
    EXPECT_EQ(HostFileOpenWrite(name.c_str(), &file), VelmoraAccessDenied);
    EXPECT_EQ(HostFileCreate(name.c_str(), 1, &file), VelmoraAccessDenied);
    EXPECT_EQ(HostFileDelete(name.c_str()), VelmoraAccessDenied);
    EXPECT_EQ(file, 0u);
    ASSERT_EQ(HostFileOpenRead(name.c_str(), &file), 0);
    // Removal takes away only the name. The open handle goes on reading the replaced offset, whose
    // low byte 16 is at index 4 in 'I' order, while a later open by this name finds nothing.
    EXPECT_EQ(VelmoraRemoveSourceView(name.c_str()), 0);
    uint8_t header[8];
    EXPECT_EQ(HostFileRead(file, header, sizeof header), 0) << "an open view outlives its name";
    EXPECT_EQ(header[4], 16);
    EXPECT_EQ(HostFileClose(file), 0);
    EXPECT_EQ(HostFileOpenRead(name.c_str(), &file), VelmoraFileNotFound);
    EXPECT_EQ(HostFileOpenRead("velmora-view:never", &file), VelmoraFileNotFound);
    EXPECT_EQ(VelmoraRemoveSourceView(name.c_str()), VelmoraFileNotFound);
    EXPECT_TRUE(velmoratest::ExistsOnDisk(path));
}

TEST_F(SourceView, RefusesWhatItCannotView) {
    const std::string tiff = dir.File("page.tif");
    velmoratest::WriteDisk(tiff, TiffBytes('M'));
    const std::string notTiff = dir.File("text.txt");
    velmoratest::WriteDisk(notTiff, Bytes(16, 'x'));
    const std::string shortFile = dir.File("short.tif");
    velmoratest::WriteDisk(shortFile, Bytes{'I', 'I', 42});
    struct Case {
        const char* name;
        std::string path;
        uint32_t capacity;
        Status status;
    };
    // The last row names a good file and understates the buffer: 8 is passed although 64 bytes
    // exist, so only the capacity can be the cause.
    const std::vector<Case> cases = {
        {"missing file", dir.File("missing.tif"), 64, VelmoraFileNotFound},
        {"no byte-order mark", notTiff, 64, VelmoraBadArgument},
        {"shorter than a header", shortFile, 64, VelmoraEndOfFile},
        {"a view of a view", "velmora-view:1", 64, VelmoraBadArgument},
        {"a name that does not fit", tiff, 8, VelmoraPathTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char name[64] = "garbage";
        EXPECT_EQ(VelmoraAddSourceView(c.path.c_str(), 8, name, c.capacity), c.status);
        // A refusal leaves an empty string, so a caller that overlooks the status holds no
        // leftover text as a name.
        EXPECT_STREQ(name, "");
    }
}

// A view of bytes in memory reads them as a file of that size, in any
// pieces, seeks included; it is read only, like every view, and outlives
// its name while open.
TEST_F(SourceView, MemoryViewReadsTheBytesInPlace) {
    const Bytes bytes = TiffBytes('M');
    char name[64] = "garbage";
    ASSERT_EQ(VelmoraAddMemorySourceView(bytes.data(), static_cast<uint32_t>(bytes.size()), name, sizeof name), 0);
    EXPECT_EQ(std::string(name).rfind(VELMORA_SOURCE_VIEW_PREFIX, 0), 0u);
    // Here the bytes must come back exactly as they are, first directory included; no offset is
    // given for a memory view. Pieces of 7 end with a read of 4.
    for (const uint32_t piece : {1u, 7u, 32u}) EXPECT_EQ(ReadThrough(name, piece), bytes) << "pieces of " << piece;
    HostFile file = 0;
    EXPECT_EQ(HostFileOpenWrite(name, &file), VelmoraAccessDenied);
    EXPECT_EQ(HostFileCreate(name, 1, &file), VelmoraAccessDenied);
    EXPECT_EQ(HostFileDelete(name), VelmoraAccessDenied);
    ASSERT_EQ(HostFileOpenRead(name, &file), 0);
    EXPECT_EQ(HostFileWrite(file, bytes.data(), 1), VelmoraAccessDenied);
    EXPECT_EQ(VelmoraRemoveSourceView(name), 0);
    uint8_t tail[4] = {};
    // Seeks to 28 of 32, so the read returns the last four bytes, 0xB4 to 0xB7, and leaves the
    // position at the end, where one more byte is refused.
    EXPECT_EQ(HostFileSeek(file, static_cast<uint32_t>(bytes.size()) - 4), 0);
    EXPECT_EQ(HostFileRead(file, tail, sizeof tail), 0) << "an open view outlives its name";
    EXPECT_TRUE(std::equal(tail, tail + 4, bytes.end() - 4));
    EXPECT_EQ(HostFileRead(file, tail, 1), VelmoraEndOfFile);
    EXPECT_EQ(HostFileClose(file), 0);
    EXPECT_EQ(HostFileOpenRead(name, &file), VelmoraFileNotFound);

    struct Case {
        const char* what;
        const void* bytes;
        uint32_t size;
        uint32_t capacity;
        Status status;
    };
    // Null is allowed only together with size 0, which makes a valid, empty view; the other two
    // rows must fail.
    const Case cases[] = {
        {"no bytes", nullptr, 0, 64, 0},
        {"null bytes of a size", nullptr, 8, 64, VelmoraBadArgument},
        {"a name that does not fit", bytes.data(), 8, 8, VelmoraPathTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char made[64] = "garbage";
        EXPECT_EQ(VelmoraAddMemorySourceView(c.bytes, c.size, made, c.capacity), c.status);
        if (c.status != 0) {
            EXPECT_STREQ(made, "");
            // A refused call registered nothing, so there is no view to read or remove.
            continue;
        }
        EXPECT_EQ(ReadThrough(made, 8), Bytes{});
        EXPECT_EQ(VelmoraRemoveSourceView(made), 0);
    }
    EXPECT_EQ(VelmoraAddMemorySourceView(bytes.data(), 8, nullptr, 64), VelmoraBadArgument);
}

TEST_F(SourceView, ThreadsAddOpenAndRemoveTheirOwnViews) {
    const std::string path = dir.File("page.tif");
    velmoratest::WriteDisk(path, TiffBytes('I'));
    // One counter per thread, so no two threads write the same element and no lock is needed.
    std::vector<int> wrong(8, 0);
    {
        // A jthread joins when destroyed, so leaving this block waits for all eight threads before
        // wrong is read.
        std::vector<std::jthread> threads;
        for (size_t t = 0; t < wrong.size(); ++t)
            threads.emplace_back([&, t] {
                for (uint32_t i = 0; i < 50; ++i) {
                    // Gives every thread and round its own offset, since i stays below 50: thread
                    // 3 in round 7 expects 3007. A view mixed up with another thread's would show
                    // as a wrong number.
                    const uint32_t offset = static_cast<uint32_t>(t * 1000 + i);
                    char name[64];
                    if (VelmoraAddSourceView(path.c_str(), offset, name, sizeof name) != 0) ++wrong[t];
                    HostFile file = 0;
                    uint8_t header[8] = {};
                    if (HostFileOpenRead(name, &file) != 0 || HostFileRead(file, header, 8) != 0) ++wrong[t];
                    // The file is in 'I' order, so the low byte comes first. The top byte is
                    // widened to unsigned before its shift by 24, which keeps it clear of the sign
                    // bit of an int.
                    const uint32_t seen = header[4] | header[5] << 8 | header[6] << 16 | uint32_t{header[7]} << 24;
                    if (seen != offset) ++wrong[t];
                    (void)HostFileClose(file);
                    if (VelmoraRemoveSourceView(name) != 0) ++wrong[t];
                }
            });
    }
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

}  // namespace
