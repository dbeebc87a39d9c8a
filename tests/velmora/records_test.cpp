// HostWriteRecord: every layout's signature and length rule, and that a
// refused call leaves the file untouched.
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/velmora/disk_files.h"
#include "velmora/velmora.h"

namespace {

using velmoratest::Bytes;
using velmoratest::ReadDisk;

// A record of size bytes with the given prefix and a recognisable body.
Bytes Record(size_t size, uint16_t signature, uint32_t length) {
    // The first six bytes are the signature in 16 bits and the length in 32, both low byte first.
    // The length is whatever the caller asks for and need not match size. From index 6 on, each
    // byte holds its own index, so a shifted body shows up in a comparison.
    Bytes bytes(size);
    for (size_t i = 6; i < size; ++i) bytes[i] = static_cast<uint8_t>(i);
    bytes[0] = static_cast<uint8_t>(signature);
    bytes[1] = static_cast<uint8_t>(signature >> 8);
    for (int i = 0; i < 4; ++i) bytes[2 + i] = static_cast<uint8_t>(length >> (8 * i));
    return bytes;
}

class Records : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(HostFileCreate(dir.File("doc").c_str(), 1, &file_), 0); }
    // A test that closes the file itself sets file_ to 0, which keeps it from being closed twice.
    void TearDown() override {
        if (file_ != 0) { EXPECT_EQ(HostFileClose(file_), 0); }
    }
    uint32_t Size() {
        uint32_t size = 0;
        EXPECT_EQ(HostFileSize(file_, &size), 0);
        return size;
    }

    testsupport::TempDir dir;
    HostFile file_ = 0;
};

// size is the number of bytes handed over as the record, while length is the number stored in its
// prefix. They may differ: a 6-byte record of layout 164 can state a length of 774.
struct LayoutCase {
    uint16_t layout;
    size_t size;
    uint16_t signature;
    uint32_t length;
    Status expected;
};

// Layouts 166 and 162 are accepted with their exact size as length. The accepted rows of 164 are 6
// plus a multiple of 3, so 774 passes and 55 fails; those of 165 are 6 plus a multiple of 24, so
// 78 passes and 90 fails. Layout 163 takes 1014 but not 13, one less than its own size.
const LayoutCase kLayoutCases[] = {
    {166, 28, 153, 28, 0},
    {166, 28, 153, 29, VelmoraRecordMismatch},
    {166, 28, 149, 28, VelmoraRecordMismatch},
    {162, 38, 149, 38, 0},
    {162, 38, 149, 28, VelmoraRecordMismatch},
    {162, 38, 153, 38, VelmoraRecordMismatch},
    {164, 6, 151, 6, 0},
    {164, 6, 151, 6 + 3 * 256, 0},
    {164, 6, 151, 6 + 3 * 16 + 1, VelmoraRecordMismatch},
    {164, 6, 151, 5, VelmoraRecordMismatch},
    {164, 6, 152, 6 + 3 * 16, VelmoraRecordMismatch},
    {165, 6, 152, 6 + 24 * 3, 0},
    {165, 6, 152, 6 + 24 * 3 + 12, VelmoraRecordMismatch},
    {165, 6, 152, 0, VelmoraRecordMismatch},
    {163, 14, 150, 14 + 1000, 0},
    {163, 14, 150, 13, VelmoraRecordMismatch},
    {163, 14, 151, 100, VelmoraRecordMismatch},
};

TEST_F(Records, EachLayoutChecksSignatureAndLength) {
    for (const LayoutCase& c : kLayoutCases) {
        SCOPED_TRACE("layout " + std::to_string(c.layout) + " length " + std::to_string(c.length));
        // All cases share one file that grows with each accepted record, so the size is compared
        // with the one just before the call. An accepted record adds its own size, not the length
        // it states.
        const uint32_t before = Size();
        const Bytes record = Record(c.size, c.signature, c.length);
        EXPECT_EQ(HostWriteRecord(file_, c.layout, record.data(), 1), c.expected);
        EXPECT_EQ(Size(), before + (c.expected == 0 ? c.size : 0));
    }
}

TEST_F(Records, WritesPackedAtThePosition) {
    const Bytes graphic = Record(28, 153, 28);
    const Bytes header = Record(38, 149, 38);
    // These two bytes put the graphic at offset 2 and the header at 2 + 28 = 30, the offset the
    // seek below returns to.
    ASSERT_EQ(HostFileWrite(file_, "\x01\x00", 2), 0);
    ASSERT_EQ(HostWriteRecord(file_, 166, graphic.data(), 1), 0);
    ASSERT_EQ(HostWriteRecord(file_, 162, header.data(), 1), 0);
    // The completed header again, in place.
    Bytes completed = header;
    // The changed byte lies past the six-byte prefix, so signature and length still pass the
    // check.
    completed[10] = 0x77;
    ASSERT_EQ(HostFileSeek(file_, 30), 0);
    ASSERT_EQ(HostWriteRecord(file_, 162, completed.data(), 1), 0);
    ASSERT_EQ(HostFileClose(file_), 0);
    file_ = 0;

    Bytes expected{1, 0};
    expected.insert(expected.end(), graphic.begin(), graphic.end());
    expected.insert(expected.end(), completed.begin(), completed.end());
    EXPECT_EQ(ReadDisk(dir.File("doc")), expected);
}

TEST_F(Records, SeveralRecordsAreCheckedBeforeAnyIsWritten) {
    // The stated lengths are 9 and 12, yet the records lie 6 bytes apart: the step from one to the
    // next is the layout's size.
    Bytes two = Record(6, 151, 6 + 3);
    const Bytes second = Record(6, 151, 6 + 3 * 2);
    two.insert(two.end(), second.begin(), second.end());
    EXPECT_EQ(HostWriteRecord(file_, 164, two.data(), 2), 0);
    EXPECT_EQ(Size(), 12u);

    // Length 6 is valid by itself, while 7 exceeds it by 1, which is no multiple of 3, so the
    // second record must sink the whole call.
    Bytes bad = Record(6, 151, 6);
    const Bytes mismatch = Record(6, 151, 7);
    bad.insert(bad.end(), mismatch.begin(), mismatch.end());
    EXPECT_EQ(HostWriteRecord(file_, 164, bad.data(), 2), VelmoraRecordMismatch);
    EXPECT_EQ(Size(), 12u) << "the good first record of a refused call was written";
}

TEST_F(Records, RefusesUnknownLayoutsAndEmptyCalls) {
    const Bytes graphic = Record(28, 153, 28);
    EXPECT_EQ(HostWriteRecord(file_, 161, graphic.data(), 1), VelmoraUnknownLayout);
    EXPECT_EQ(HostWriteRecord(file_, 0, graphic.data(), 1), VelmoraUnknownLayout);
    EXPECT_EQ(HostWriteRecord(file_, 166, graphic.data(), 0), VelmoraBadArgument);
    EXPECT_EQ(HostWriteRecord(file_, 166, nullptr, 1), VelmoraBadArgument);
    EXPECT_EQ(Size(), 0u);
    HostFile readOnly = 0;
    ASSERT_EQ(HostFileOpenRead(dir.File("doc").c_str(), &readOnly), 0);
    // The same record and layout pass on a writable handle, so the refusal here comes from the
    // handle being read only.
    EXPECT_EQ(HostWriteRecord(readOnly, 166, graphic.data(), 1), VelmoraAccessDenied);
    EXPECT_EQ(HostFileClose(readOnly), 0);
}

}  // namespace
