// HostConvertBitmap through the real library: sources written to files in a
// private folder, the output read back byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/convert/reference_crc.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "velmora/velmora.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The image fields of a HostConvertBitmap call, in its argument order. The tests fill them by
// position, so {10, 2, 1, 1, 1, 0} is 10 pixels wide and 2 high, with one plane, one bit, one
// sample and photometric 0. With three planes, bitsPerPixel counts the bits within one plane.
struct Shape {
    uint16_t width, height, planes, bitsPerPixel, samplesPerPixel, photometric;
};

// The caller's side of one call; starting values that a converter which
// touches them on failure would give away.
struct Outputs {
    // The handles and colorCount start at 0 because they are also read as input: a nonzero colour
    // table means a palette handed in, and a nonzero directory handle is refused. Only the two
    // counts that are pure results can carry a marker.
    uint16_t conversionCount = 0xEEEE;
    HostMem colorTable = 0;
    HostMem secondaryTable = 0;
    uint16_t colorCount = 0;
    uint16_t secondaryCount = 0xEEEE;
};

// One record as found in the file. The offset is that of its prefix, after any pad, and the length
// counts the 14 prefix bytes as well as the pixels, so both compare directly with a directory
// entry.
struct PixelRecord {
    uint32_t offset, length;
    uint16_t firstRow, rows;
    uint32_t bytesPerRow;
    Bytes pixels;
};

// Both readers take little-endian values and check no bounds, so the caller must know that the
// bytes exist. U32 widens each byte before shifting, since a byte of 0x80 or more shifted by 24 as
// an int would reach the sign bit.
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t U32(const Bytes& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// The records from `start` to the end of the file; every record must sit at
// an even offset, after a '?' pad when the one before ended at an odd one.
std::vector<PixelRecord> ParseRecords(const Bytes& file, uint32_t start) {
    // The prefix is read as signature at 0, length at 2, first row at 6, row count at 8 and bytes
    // per row at 10, with the pixels from 14. Each length leads to the next record, so a wrong one
    // shows up as a bad signature or an overrun.
    std::vector<PixelRecord> records;
    uint32_t at = start;
    while (at < file.size()) {
        if (at % 2 != 0) {
            EXPECT_EQ(file[at], '?') << "pad byte at " << at;
            ++at;
        }
        EXPECT_LE(at + 14, file.size());
        // EXPECT only reports and carries on, so the same condition is tested again to keep the
        // reads below inside the vector. The check on the record's length does the same for the
        // pixels.
        if (at + 14 > file.size()) break;
        EXPECT_EQ(U16(file, at), 150) << "signature at " << at;
        PixelRecord r{at, U32(file, at + 2), U16(file, at + 6), U16(file, at + 8), U32(file, at + 10), {}};
        EXPECT_EQ(r.length, 14 + uint32_t{r.rows} * r.bytesPerRow);
        EXPECT_LE(at + r.length, file.size());
        if (at + r.length > file.size()) break;
        r.pixels.assign(file.begin() + at + 14, file.begin() + at + r.length);
        records.push_back(std::move(r));
        // The length is taken from the stored element because r has been moved from. It is at
        // least 14 for a well-formed record, which is what moves the loop forward.
        at += records.back().length;
    }
    return records;
}

// Copies the bytes out while the block is locked, so the result stays usable after the block is
// freed. The caller must not ask for more than the block holds. A failed lock is reported and
// gives an empty vector.
Bytes BlockBytes(HostMem block, uint32_t size) {
    const auto* p = static_cast<const uint8_t*>(HostMemLock(block));
    EXPECT_NE(p, nullptr);
    Bytes bytes = p != nullptr ? Bytes(p, p + size) : Bytes{};
    (void)HostMemUnlock(block);
    return bytes;
}

// Owns the files that a test opens and checks at its end that the library's counts of blocks and
// open files are back where they started. The helpers register their handles in open_. The tables
// of a conversion are not tracked, so a test must free them itself.
class ConvertBitmapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Faults, breach counts and live counts belong to the library and outlast a test. The
        // first two are cleared, while the live counts are taken as a baseline, so the checks at
        // the end hold even when something was already open.
        VelmoraClearFault();
        VelmoraResetBreaches();
        liveBlocks_ = VelmoraLiveBlockCount();
        openFiles_ = VelmoraOpenFileCount();
    }
    void TearDown() override {
        // Files are closed before the temporaries are deleted and before the open files are
        // counted. This also runs after a failed ASSERT has left the test body early, which is why
        // the handles are kept in a member and not in the test.
        for (HostFile f : open_) (void)HostFileClose(f);
        for (const std::string& path : temporaries_) (void)HostFileDelete(path.c_str());
        VelmoraClearFault();
        EXPECT_EQ(VelmoraOpenFileCount(), openFiles_);
        EXPECT_EQ(VelmoraLiveBlockCount(), liveBlocks_) << "a block outlived the test";
        EXPECT_EQ(VelmoraBadHandleCount(), 0u);
        EXPECT_EQ(VelmoraLockedFreeCount(), 0u);
    }

    // A source file of these bytes, written through the host, open for reading.
    HostFile Source(const Bytes& bytes) {
        // The running number is shared with Output, so a test can ask for several sources and
        // outputs without two of them getting the same name.
        const std::string name = dir_.File("source" + std::to_string(++files_));
        HostFile f = 0;
        EXPECT_EQ(HostFileCreate(name.c_str(), 1, &f), 0);
        // An empty vector's data() may be null, so an empty source is made without any write. The
        // braces keep the macro's own if and else apart from this if.
        if (!bytes.empty()) { EXPECT_EQ(HostFileWrite(f, bytes.data(), static_cast<uint32_t>(bytes.size())), 0); }
        EXPECT_EQ(HostFileClose(f), 0);
        EXPECT_EQ(HostFileOpenRead(name.c_str(), &f), 0);
        open_.push_back(f);
        return f;
    }

    // A temporary file of these bytes, kept in memory while they fit
    // (VelmoraTempFileMemoryBytes), positioned at its start; deleted at the
    // end of the test.
    HostFile TemporarySource(const Bytes& bytes) {
        char path[256];
        HostFile f = 0;
        EXPECT_EQ(HostFileCreateTemp(0, "~cv", 0, path, 255, &f), 0);
        // The host chooses the name, so it is copied here for TearDown to delete, which happens
        // after the handle in open_ has been closed.
        temporaries_.push_back(path);
        if (!bytes.empty()) { EXPECT_EQ(HostFileWrite(f, bytes.data(), static_cast<uint32_t>(bytes.size())), 0); }
        // Writing left the position behind the last byte, and the tests hand the file over from
        // its start.
        EXPECT_EQ(HostFileSeek(f, 0), 0);
        open_.push_back(f);
        return f;
    }

    // A new output holding `leading` bytes, positioned after them.
    HostFile Output(const Bytes& leading = {}) {
        // Holds the name of the latest output only. A test with several outputs must save each
        // name and put it back before it calls CloseAndReadOutput.
        outputName_ = dir_.File("output" + std::to_string(++files_));
        HostFile f = 0;
        EXPECT_EQ(HostFileCreate(outputName_.c_str(), 1, &f), 0);
        if (!leading.empty()) { EXPECT_EQ(HostFileWrite(f, leading.data(), static_cast<uint32_t>(leading.size())), 0); }
        open_.push_back(f);
        return f;
    }

    // The file is closed before it is read back by name, so that what was written through the
    // handle has reached it. Taking the handle out of open_ keeps TearDown from closing it a
    // second time.
    Bytes CloseAndReadOutput(HostFile output) {
        EXPECT_EQ(HostFileClose(output), 0);
        std::erase(open_, output);
        return testsupport::ReadFile(outputName_);
    }

    // Frees what a successful conversion handed over (the caller's job).
    static void FreeTables(const Outputs& out) {
        // A palette handed in is still in out.colorTable after the call, so it is freed here too
        // and must not be freed again by the test. Zero handles are skipped, which covers RGB
        // images and calls without a directory.
        if (out.colorTable != 0) { EXPECT_EQ(HostMemFree(out.colorTable), 0); }
        if (out.secondaryTable != 0) { EXPECT_EQ(HostMemFree(out.secondaryTable), 0); }
    }

    // Static and free of fixture state, so several threads may call it at once, each with its own
    // Outputs. The colour table and its count go in as well as out. The default flags have bit 0
    // set and so ask for the directory.
    static Status Convert(HostFile source, HostFile output, uint32_t dataOffset, const Shape& s, Outputs& out,
                          uint16_t flags = 1) {
        return HostConvertBitmap(source, output, dataOffset, s.width, s.height, s.planes, s.bitsPerPixel,
                                 s.samplesPerPixel, s.photometric, &out.conversionCount, &out.colorTable,
                                 &out.secondaryTable, &out.colorCount, &out.secondaryCount, flags);
    }

    // The folder goes away with the fixture object, after TearDown has closed the files in it.
    testsupport::TempDir dir_;
    std::string outputName_;
    std::vector<HostFile> open_;
    std::vector<std::string> temporaries_;
    int files_ = 0;
    uint32_t liveBlocks_ = 0;
    uint32_t openFiles_ = 0;
};

// Repeats each level for the three channels: Grey({255, 0}) is 255, 255, 255, 0, 0, 0, a table of
// two entries.
Bytes Grey(std::initializer_list<uint8_t> levels) {
    Bytes table;
    for (uint8_t v : levels) table.insert(table.end(), {v, v, v});
    return table;
}

// Gives the low byte first, as the RGB pixels are stored: 0x7C00 becomes 00 7C.
Bytes Le16(std::initializer_list<uint16_t> values) {
    Bytes out;
    for (uint16_t v : values) out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    return out;
}

// ---- Each layout, from file to records ----------------------------------

struct LayoutCase {
    const char* name;
    Shape shape;
    Bytes source;  // the image data, stored after 3 bytes of something else
    // Counts output bytes, not source bytes. Bilevel rows stay packed, so 10 pixels take 2 bytes;
    // 2-bit and 4-bit pixels widen to a byte each; RGB pixels take two bytes, so 3 of them make 6.
    uint32_t bytesPerRow;
    Bytes pixels;      // every output row, top to bottom
    Bytes colorTable;  // 3 bytes per entry; empty for none
};

class ConvertLayout : public ConvertBitmapTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ConvertLayout, WritesThePixelsAndLeavesItsTable) {
    const LayoutCase& c = GetParam();
    // Three foreign bytes come first and the call passes 3 as the data offset, so a converter that
    // ignored the offset would turn them into pixels. The output already holds two bytes, so the
    // record must start at 2, without a pad.
    Bytes file{0xDE, 0xAD, 0xBE};
    file.insert(file.end(), c.source.begin(), c.source.end());
    const HostFile source = Source(file);
    const HostFile output = Output({0x01, 0x00});
    Outputs out;
    ASSERT_EQ(Convert(source, output, 3, c.shape, out), 0);

    const Bytes written = CloseAndReadOutput(output);
    const std::vector<PixelRecord> records = ParseRecords(written, 2);
    // These images are far smaller than a band of about 32 KiB, so one record holds all the rows.
    // The size is asserted because the lines below index the first element.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].offset, 2u);
    EXPECT_EQ(records[0].firstRow, 0);
    EXPECT_EQ(records[0].rows, c.shape.height);
    EXPECT_EQ(records[0].bytesPerRow, c.bytesPerRow);
    EXPECT_EQ(records[0].pixels, c.pixels);
    EXPECT_EQ(out.conversionCount, 1);

    // Counts entries of 3 bytes, so a case without a table expects a count of 0 together with a
    // zero handle.
    EXPECT_EQ(out.colorCount, c.colorTable.size() / 3);
    if (c.colorTable.empty()) {
        EXPECT_EQ(out.colorTable, 0u);
    } else {
        ASSERT_NE(out.colorTable, 0u);
        EXPECT_EQ(BlockBytes(out.colorTable, static_cast<uint32_t>(c.colorTable.size())), c.colorTable);
    }
    FreeTables(out);
}

// Samples are read from the high bits down: 0x1B is 00 01 10 11, hence 0, 1, 2, 3. Photometric 0
// or 5 reverses the table and leaves the pixel values alone. With grey and alpha in one byte the
// high half is kept, so 0x5A gives 5. RGB keeps the top five bits of each channel: 8, 16, 24
// become 1, 2, 3, and 1 << 10 | 2 << 5 | 3 is 0x0443. In the planar case the first row is one red,
// one green and one blue pixel.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ConvertLayout,
    ::testing::Values(
        // 1 bit, 10 pixels: two bytes per row, the padding bits kept as they are.
        LayoutCase{"BilevelWhiteIsZero",
                   {10, 2, 1, 1, 1, 0},
                   {0xA5, 0xC0, 0x0F, 0x7F},
                   2,
                   {0xA5, 0xC0, 0x0F, 0x7F},
                   Grey({255, 0})},
        LayoutCase{"BilevelBlackIsZero", {8, 1, 1, 1, 1, 1}, {0x81}, 1, {0x81}, Grey({0, 255})},
        LayoutCase{"Grey2", {5, 1, 1, 2, 1, 1}, {0x1B, 0x80}, 5, {0, 1, 2, 3, 2}, Grey({0, 85, 170, 255})},
        LayoutCase{"Grey2WhiteIsZero", {4, 1, 1, 2, 1, 0}, {0x1B}, 4, {0, 1, 2, 3}, Grey({255, 170, 85, 0})},
        LayoutCase{"Grey2Separated", {4, 1, 1, 2, 1, 5}, {0x1B}, 4, {0, 1, 2, 3}, Grey({255, 170, 85, 0})},
        LayoutCase{"Grey4",
                   {3, 2, 1, 4, 1, 1},
                   {0x0F, 0x70, 0x12, 0x30},
                   3,
                   {0, 15, 7, 1, 2, 3},
                   Grey({0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255})},
        LayoutCase{"GreyAlphaFirstSample",
                   {3, 1, 1, 8, 2, 1},
                   {0xF0, 0x0F, 0x5A},
                   3,
                   {15, 0, 5},
                   Grey({0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255})},
        LayoutCase{"RgbChunky", {2, 1, 1, 24, 3, 2}, {255, 0, 0, 0x08, 0x10, 0x18}, 4, Le16({0x7C00, 0x0443}), {}},
        // Planes of 2 rows of 1 byte: red, green, blue one after the other.
        LayoutCase{"RgbPlanar",
                   {3, 2, 3, 1, 3, 2},
                   {0x80, 0x00, 0x40, 0x00, 0x20, 0xE0},
                   6,
                   Le16({0x7C00, 0x03E0, 0x001F, 0x001F, 0x001F, 0x001F}),
                   {}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ConvertBitmapTest, EightBitGreyRampHasAllLevels) {
    const HostFile source = Source({0, 127, 255});
    const HostFile output = Output();
    Outputs out;
    ASSERT_EQ(Convert(source, output, 0, {3, 1, 1, 8, 1, 1}, out), 0);
    ASSERT_EQ(out.colorCount, 256);
    const Bytes table = BlockBytes(out.colorTable, 768);
    // Entry k starts at byte 3k and must hold level k itself. The 768 bytes read above are 256
    // entries of 3.
    for (uint32_t k = 0; k < 256; ++k) ASSERT_EQ(table[k * 3], k);
    EXPECT_EQ(ParseRecords(CloseAndReadOutput(output), 0).at(0).pixels, (Bytes{0, 127, 255}));
    FreeTables(out);
}

// ---- A palette handed in --------------------------------------------------

TEST_F(ConvertBitmapTest, PaletteHandedInStaysTheCallersUnchanged) {
    for (const uint16_t count : {16, 256}) {
        SCOPED_TRACE(count);
        HostMem palette = 0;
        ASSERT_EQ(HostMemAlloc(0x1D01, 6u * count, &palette), 0);
        // The pattern covers the whole block of 6 bytes per entry, not just the 3 bytes per entry
        // of a table the converter makes. A write anywhere in the block would therefore show in
        // the comparison below.
        Bytes pattern(6u * count);
        for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 1);
        std::memcpy(HostMemLock(palette), pattern.data(), pattern.size());
        ASSERT_EQ(HostMemUnlock(palette), 0);

        // The count has to match the depth: 16 entries go with 4 bits and 256 with 8. In the 4-bit
        // case three pixels use 12 bits, so 0x1F 0xE0 gives 1, 15, 14 and the last four bits are
        // padding.
        const bool four = count == 16;
        const HostFile source = Source(four ? Bytes{0x1F, 0xE0} : Bytes{0x01, 0xFF, 0xE0});
        const HostFile output = Output();
        Outputs out;
        out.colorTable = palette;
        out.colorCount = count;
        ASSERT_EQ(Convert(source, output, 0, {3, 1, 1, static_cast<uint16_t>(four ? 4 : 8), 1, 2}, out), 0);
        // The same handle comes back with the same count, so the block has one owner throughout
        // and FreeTables below is its only release.
        EXPECT_EQ(out.colorTable, palette);
        EXPECT_EQ(out.colorCount, count);
        EXPECT_EQ(BlockBytes(palette, static_cast<uint32_t>(pattern.size())), pattern);
        const Bytes expected = four ? Bytes{0x01, 0x0F, 0x0E} : Bytes{0x01, 0xFF, 0xE0};
        EXPECT_EQ(ParseRecords(CloseAndReadOutput(output), 0).at(0).pixels, expected);
        FreeTables(out);
    }
}

// ---- Bands and the band directory ------------------------------------------

// Rows of 5 bytes give records of odd length, so after an odd start every
// record needs its pad.
TEST_F(ConvertBitmapTest, SplitsIntoBandsAtEvenOffsetsAndDirectsToEach) {
    // A band takes 32768 / 5 = 6553 rows, or 32765 bytes, and its record with the prefix is 32779
    // bytes long. Two full bands cover 13106 rows and leave 1894 for the third.
    const uint16_t width = 5, height = 15000;
    Bytes image(size_t{width} * height);
    // The second term shifts the pattern every 977 bytes. Without it the image would repeat every
    // 256 bytes, and some misplaced rows could go unnoticed.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + i / 977);
    const HostFile source = Source(image);
    // Three leading bytes make the output start at an odd offset, so the pad goes to 3 and the
    // first record to 4.
    const HostFile output = Output({0x01, 0x00, 0x77});
    Outputs out;
    ASSERT_EQ(Convert(source, output, 0, {width, height, 1, 8, 1, 1}, out), 0);

    const Bytes written = CloseAndReadOutput(output);
    EXPECT_EQ(written[3], '?');
    const std::vector<PixelRecord> records = ParseRecords(written, 3);
    ASSERT_EQ(records.size(), 3u);
    const uint16_t firstRows[] = {0, 6553, 13106}, rows[] = {6553, 6553, 1894};
    // Each step is a full record plus the pad after it, 32780 bytes, which puts the records at 4,
    // 32784 and 65564.
    const uint32_t offsets[] = {4, 4 + 32779 + 1, 4 + 2 * (32779 + 1)};
    Bytes all;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].offset, offsets[i]);
        EXPECT_EQ(records[i].firstRow, firstRows[i]);
        EXPECT_EQ(records[i].rows, rows[i]);
        EXPECT_EQ(records[i].bytesPerRow, width);
        all.insert(all.end(), records[i].pixels.begin(), records[i].pixels.end());
    }
    EXPECT_EQ(all, image);
    // The file ends with the last record: 65564 + 14 + 9470 = 75048 bytes.
    EXPECT_EQ(written.size(), offsets[2] + 14 + 1894u * width);

    ASSERT_EQ(out.conversionCount, 3);
    ASSERT_EQ(out.secondaryCount, 3);
    ASSERT_NE(out.secondaryTable, 0u);
    const Bytes directory = BlockBytes(out.secondaryTable, 3 * 24);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // An entry takes 24 bytes: offset, length, first row, row count, bytes per row, CRC and a
        // zero word. The CRC covers the pixels alone, without the record's prefix, and the offset
        // is that of the prefix, not of the pad before it.
        const size_t e = i * 24;
        EXPECT_EQ(U32(directory, e + 0), records[i].offset);
        EXPECT_EQ(U32(directory, e + 4), records[i].length);
        EXPECT_EQ(U16(directory, e + 8), records[i].firstRow);
        EXPECT_EQ(U16(directory, e + 10), records[i].rows);
        EXPECT_EQ(U32(directory, e + 12), records[i].bytesPerRow);
        EXPECT_EQ(U32(directory, e + 16), testsupport::BitwiseCrc32(records[i].pixels));
        EXPECT_EQ(U32(directory, e + 20), 0u);
    }
    FreeTables(out);
}

// Planar bands read each plane at its own place: a band of rows 4 to 7 of
// green lies height rows after the same rows of red.
TEST_F(ConvertBitmapTest, PlanarBandsReadEachPlaneAtItsRows) {
    const uint16_t width = 4096, height = 10;  // rows of 8192 bytes: 4 rows a band
    // A source row of one plane takes 4096 / 8 = 512 bytes, so a plane of 10 rows is 5120 bytes,
    // while an output row takes 8192.
    const uint32_t rowBytes = width / 8;
    Bytes planes(3u * height * rowBytes);
    // Multiplying and shifting scatters the bits, so that a row taken from the wrong plane or the
    // wrong place gives different pixels.
    for (size_t i = 0; i < planes.size(); ++i) planes[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    const HostFile source = Source(planes);
    const HostFile output = Output();
    Outputs out;
    ASSERT_EQ(Convert(source, output, 0, {width, height, 3, 1, 3, 2}, out, 0), 0);
    const std::vector<PixelRecord> records = ParseRecords(CloseAndReadOutput(output), 0);
    ASSERT_EQ(records.size(), 3u);
    // Ten rows at four to a band fall into 4, 4 and 2, so the last band begins at row 8.
    EXPECT_EQ(records[2].firstRow, 8);
    EXPECT_EQ(records[2].rows, 2);
    for (const PixelRecord& r : records) {
        for (uint32_t y = 0; y < r.rows; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                auto bit = [&](uint32_t p) {
                    // Row y of plane p lies p * height + y rows into the data, whatever the band.
                    // For green in row 4 that is (10 + 4) * 512 = 7168. The leftmost pixel of a
                    // byte is its highest bit.
                    return (planes[(p * height + r.firstRow + y) * rowBytes + x / 8] >> (7 - x % 8)) & 1u;
                };
                // A single bit fills its whole 5-bit channel, so a set red bit alone gives 0x7C00
                // and three set bits give 0x7FFF.
                const uint32_t expected = bit(0) * 0x7C00u | bit(1) * 0x03E0u | bit(2) * 0x001Fu;
                ASSERT_EQ(U16(r.pixels, (y * width + x) * 2), expected) << "row " << r.firstRow + y << " x " << x;
            }
        }
    }
    FreeTables(out);
}

// ---- Large images ----------------------------------------------------------

// One output row of a single-plane source row, pixel by pixel.
Bytes ExpectedRow(const Shape& s, const uint8_t* row) {
    // Rows start on byte boundaries, so the bit count is rounded up: 4001 bilevel pixels take
    // (4001 + 7) / 8 = 501 bytes.
    const uint32_t rowBytes = (uint32_t{s.width} * s.bitsPerPixel + 7) / 8;
    // A bilevel row is expected byte for byte, including the unused bits at its end.
    if (s.bitsPerPixel == 1) { return Bytes(row, row + rowBytes); }
    Bytes out;
    if (s.bitsPerPixel == 24) {
        for (uint32_t x = 0; x < s.width; ++x) {
            const uint8_t* p = row + 3 * x;
            const uint32_t value = (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | p[2] >> 3;
            out.insert(out.end(), {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
        }
        return out;
    }
    // For grey with alpha this is 8 / 2 = 4. The loop still advances by the full 8 bits per pixel,
    // so it picks the first sample and skips the second.
    const uint32_t sampleBits = s.bitsPerPixel / s.samplesPerPixel;
    for (uint32_t x = 0; x < s.width; ++x) {
        const uint32_t bit = x * s.bitsPerPixel;
        // Looks at the sample through a 16-bit window that starts at its byte. The second 4-bit
        // pixel begins at bit 4, so the shift is 16 - 4 - 4 = 8 and the low half of the first byte
        // remains. At the last byte of a row the missing neighbour counts as 0, which keeps the
        // read inside the row.
        const uint32_t twoBytes = uint32_t{row[bit / 8]} << 8 | (bit / 8 + 1 < rowBytes ? row[bit / 8 + 1] : 0u);
        out.push_back(static_cast<uint8_t>((twoBytes >> (16 - bit % 8 - sampleBits)) & ((1u << sampleBits) - 1)));
    }
    return out;
}

struct LargeCase {
    const char* name;
    Shape shape;
};

// Where the source rows come from: a file, read into the converter's
// buffer a few bands at a time; a temporary file the library keeps in
// memory, read in place; one past that size, whose bytes went to its file.
enum class SourceKind { File, TemporaryInMemory, TemporarySpilled };

// Runs each image with each kind of source. The expected output does not depend on the kind, so a
// difference between the ways of reading shows up as a failure of one of them.
class ConvertLarge : public ConvertBitmapTest,
                     public ::testing::WithParamInterface<std::tuple<LargeCase, SourceKind>> {};

// Images whose records fill the converter's output buffer several times
// over, with odd row lengths (every record after an odd one needs its pad),
// an odd start, a short last band and source rows read several bands at a
// time: every record must hold its rows converted, lie where the directory
// says, with its CRC, and the records must end the file.
TEST_P(ConvertLarge, EveryBandHoldsItsRowsWhereTheDirectorySays) {
    const Shape& shape = std::get<0>(GetParam()).shape;
    const SourceKind kind = std::get<1>(GetParam());
    const uint32_t sourceRowBytes = (uint32_t{shape.width} * shape.bitsPerPixel + 7) / 8;
    // The image begins at offset 7 and five more bytes follow it, so reading from the wrong place
    // or past the end brings in bytes that do not belong to it.
    const size_t imageEnd = 7 + size_t{sourceRowBytes} * shape.height;
    // Spilled: bytes after the image take the file past what stays in memory.
    Bytes file(kind == SourceKind::TemporarySpilled ? std::max<size_t>(imageEnd, VelmoraTempFileMemoryBytes) + 5
                                                    : imageEnd + 5);
    ASSERT_LE(file.size(), size_t{VelmoraTempFileMemoryBytes} + 5) << "the image no longer fits in memory";
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>((i * 2654435761u) >> 11);
    // Both temporary kinds go through the same helper; the file's size alone decides whether its
    // bytes stay in memory.
    const HostFile source = kind == SourceKind::File ? Source(file) : TemporarySource(file);
    const HostFile output = Output({0x01, 0x00, 0x3F});
    Outputs out;
    ASSERT_EQ(Convert(source, output, 7, shape, out), 0);

    const Bytes written = CloseAndReadOutput(output);
    const std::vector<PixelRecord> records = ParseRecords(written, 3);
    // Asserted before the directory is read, because the count sets how many bytes are copied from
    // its block and the loop takes one entry for each record.
    ASSERT_EQ(records.size(), out.conversionCount);
    ASSERT_EQ(out.secondaryCount, out.conversionCount);
    // Guards the cases themselves: an image that gave only a few records would no longer exercise
    // what this test is for.
    ASSERT_GT(records.size(), 8u);
    const Bytes directory = BlockBytes(out.secondaryTable, out.secondaryCount * 24u);
    uint32_t nextRow = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "band " << i);
        const PixelRecord& r = records[i];
        // Each band must start where the one before ended. Together with the check of the total
        // after the loop, this rules out gaps, overlaps and bands in the wrong order.
        ASSERT_EQ(r.firstRow, nextRow);
        nextRow += r.rows;
        Bytes expected;
        for (uint32_t y = r.firstRow; y < nextRow; ++y) {
            const Bytes row = ExpectedRow(shape, file.data() + 7 + size_t{y} * sourceRowBytes);
            expected.insert(expected.end(), row.begin(), row.end());
        }
        // Asserted rather than expected, so that one wrong band stops the test instead of printing
        // every band after it.
        ASSERT_EQ(r.pixels, expected);
        EXPECT_EQ(U32(directory, i * 24 + 0), r.offset);
        EXPECT_EQ(U32(directory, i * 24 + 4), r.length);
        EXPECT_EQ(U32(directory, i * 24 + 16), testsupport::BitwiseCrc32(r.pixels));
    }
    EXPECT_EQ(nextRow, shape.height);
    // Nothing may follow the last record, neither a pad nor bytes left over from the converter's
    // buffer.
    EXPECT_EQ(records.back().offset + records.back().length, written.size());
    FreeTables(out);
}

std::string LargeCaseName(const ::testing::TestParamInfo<std::tuple<LargeCase, SourceKind>>& info) {
    // Indexed by the enumerator's value, so the names must stay in the order of SourceKind, and a
    // new kind needs its name here.
    static constexpr const char* kKinds[] = {"File", "TemporaryInMemory", "TemporarySpilled"};
    return std::string(std::get<0>(info.param).name) + "_" + kKinds[static_cast<int>(std::get<1>(info.param))];
}

// An RGB row of 20001 pixels gives 40002 output bytes, more than a band, so that image has one
// record for each of its 12 rows. In the bilevel case a band takes 32768 / 501 = 65 rows, which
// gives 24 records.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ConvertLarge,
    ::testing::Combine(
        ::testing::Values(LargeCase{"Bilevel", {4001, 1500, 1, 1, 1, 0}},
                          LargeCase{"Grey8Copied", {1001, 900, 1, 8, 1, 1}}, LargeCase{"Grey4", {1001, 900, 1, 4, 1, 1}},
                          LargeCase{"Grey2", {2001, 700, 1, 2, 1, 1}}, LargeCase{"GreyAlpha8", {999, 700, 1, 8, 2, 1}},
                          LargeCase{"Rgb24", {1001, 400, 1, 24, 3, 2}},
                          LargeCase{"Rgb24RowsWiderThanABand", {20001, 12, 1, 24, 3, 2}}),
        ::testing::Values(SourceKind::File, SourceKind::TemporaryInMemory, SourceKind::TemporarySpilled)),
    LargeCaseName);

TEST_F(ConvertBitmapTest, FlagsBitZeroAloneAsksForTheDirectory) {
    // 0xFFFE sets every bit except bit 0 and must act like 0, while 0xFFFF must act like 1. The
    // other bits thus neither ask for a directory nor make the call fail.
    for (const uint16_t flags : {0x0000, 0xFFFE, 0x0001, 0xFFFF}) {
        SCOPED_TRACE(flags);
        const HostFile source = Source({0x12, 0x34});
        const HostFile output = Output();
        Outputs out;
        ASSERT_EQ(Convert(source, output, 0, {8, 2, 1, 1, 1, 1}, out, flags), 0);
        EXPECT_EQ(out.conversionCount, 1);
        if (flags & 1) {
            EXPECT_EQ(out.secondaryCount, 1);
            ASSERT_NE(out.secondaryTable, 0u);
            EXPECT_EQ(U32(BlockBytes(out.secondaryTable, 24), 16), testsupport::BitwiseCrc32(Bytes{0x12, 0x34}));
        } else {
            EXPECT_EQ(out.secondaryCount, 0);
            EXPECT_EQ(out.secondaryTable, 0u);
        }
        (void)CloseAndReadOutput(output);
        // The grey table is made whatever the flags say, so there is a block to free in each
        // round.
        FreeTables(out);
    }
}

TEST_F(ConvertBitmapTest, EmptyImageWritesNoRecordsButKeepsItsTable) {
    // One image has no width and the other no height. The depth still decides the table: 2 entries
    // for 1 bit and 16 for 4 bits.
    for (const Shape shape : {Shape{0, 5, 1, 1, 1, 0}, Shape{5, 0, 1, 4, 1, 1}}) {
        const HostFile source = Source({});
        const HostFile output = Output({0x01, 0x00, 0x09});
        Outputs out;
        ASSERT_EQ(Convert(source, output, 0, shape, out), 0);
        EXPECT_EQ(out.conversionCount, 0);
        EXPECT_EQ(out.secondaryCount, 0);
        EXPECT_EQ(out.secondaryTable, 0u);
        const uint16_t entries = shape.bitsPerPixel == 1 ? 2 : 16;
        EXPECT_EQ(out.colorCount, entries);
        ASSERT_NE(out.colorTable, 0u);
        if (entries == 2) { EXPECT_EQ(BlockBytes(out.colorTable, 6), Grey({255, 0})); }
        // The output ends at an odd offset, yet it stays at 3 bytes: a pad belongs to a record,
        // and there is none.
        EXPECT_EQ(CloseAndReadOutput(output).size(), 3u);
        FreeTables(out);
    }
}

// ---- Refusals write nothing and hold nothing ------------------------------

struct RefusalCase {
    const char* name;
    Shape shape;
    uint32_t sourceBytes;  // data after offset 4
    uint16_t colorCount;
    bool tableHandedIn;
    Status expected;
};

// Each case must be turned down with its own status before a byte is written, and the caller's
// outputs must keep the values they came with.
class ConvertRefusal : public ConvertBitmapTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ConvertRefusal, WritesNothingAndLeavesTheCallersHandles) {
    const RefusalCase& c = GetParam();
    // The call passes 4 as the data offset, so these first four bytes must not count towards what
    // the image needs.
    const HostFile source = Source(Bytes(4 + c.sourceBytes, 0x55));
    const HostFile output = Output({0x01, 0x00, 0x09});
    HostMem palette = 0;
    if (c.tableHandedIn) { ASSERT_EQ(HostMemAlloc(0x1D01, 6u * 256, &palette), 0); }
    // Taken after the palette was allocated. An equal count afterwards means that the call neither
    // kept a block of its own nor freed the caller's.
    const uint32_t blocksBefore = VelmoraLiveBlockCount();
    Outputs out;
    out.colorTable = palette;
    out.colorCount = c.colorCount;
    EXPECT_EQ(Convert(source, output, 4, c.shape, out), c.expected);
    EXPECT_EQ(VelmoraLiveBlockCount(), blocksBefore);
    EXPECT_EQ(out.colorTable, palette);
    EXPECT_EQ(out.colorCount, c.colorCount);
    EXPECT_EQ(out.secondaryTable, 0u);
    EXPECT_EQ(out.conversionCount, 0xEEEE);
    EXPECT_EQ(out.secondaryCount, 0xEEEE);
    EXPECT_EQ(CloseAndReadOutput(output), (Bytes{0x01, 0x00, 0x09}));
    // The refused call left the palette with the caller, so the test frees it; otherwise the block
    // count in TearDown would not match.
    if (palette != 0) { EXPECT_EQ(HostMemFree(palette), 0); }
}

// The short sources miss their need narrowly or by a whole plane. Two rows of four RGB pixels need
// 24 bytes and get 23. Three rows of 16 one-bit pixels need 6 bytes per plane, 18 in all, and get
// 12, enough for two planes only. The table cases pair a count with a depth, a pixel layout or a
// missing handle that does not go with it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertRefusal,
    ::testing::Values(
        RefusalCase{"SixteenBitGrey", {4, 2, 1, 16, 1, 1}, 16, 0, false, VelmoraCannotConvert},
        RefusalCase{"ZeroBitsPerPixel", {4, 2, 1, 0, 1, 2}, 16, 0, false, VelmoraCannotConvert},
        RefusalCase{"ChunkyOneBitRgb", {8, 2, 1, 1, 3, 2}, 16, 0, false, VelmoraCannotConvert},
        RefusalCase{"PlanarEightBitRgb", {4, 2, 3, 8, 3, 2}, 24, 0, false, VelmoraCannotConvert},
        RefusalCase{"TableWithWrongDepth", {4, 2, 1, 8, 1, 2}, 8, 16, true, VelmoraCannotConvert},
        RefusalCase{"TableWithRgb", {4, 2, 1, 24, 3, 2}, 24, 256, true, VelmoraCannotConvert},
        RefusalCase{"CountWithoutTable", {4, 2, 1, 8, 1, 2}, 8, 256, false, VelmoraCannotConvert},
        RefusalCase{"SourceOneByteShort", {4, 2, 1, 24, 3, 2}, 23, 0, false, VelmoraSourceTooShort},
        RefusalCase{"PlanarSourceShortByLastPlane", {16, 3, 3, 1, 3, 2}, 2 * 3 * 2, 0, false, VelmoraSourceTooShort},
        // 65535 x 65535 RGB needs 12 GiB: the check must not wrap at 4 GiB.
        RefusalCase{"NeedPastFourGiB", {65535, 65535, 1, 24, 3, 2}, 64, 0, false, VelmoraSourceTooShort}),
    [](const auto& param) { return std::string(param.param.name); });

// A document a few bytes short of 4 GiB (sparse, so it costs no disk)
// cannot take a record that would pass the 32-bit offsets of its format.
TEST_F(ConvertBitmapTest, OutputThatWouldPassFourGiBIsRefused) {
    const HostFile source = Source(Bytes(64, 0x55));
    const std::string name = dir_.File("huge");
    testsupport::WriteFile(name, {});
    // Odd, so a record needs a pad first: 20 bytes are left, for the pad,
    // the 14-byte prefix and 5 pixel bytes, ending at the last 32-bit offset.
    const uint32_t size = 0xFFFFFFFFu - 20;
    // Growing the file this way sets its size without writing the bytes, and the seek below then
    // places the output at its odd end.
    std::filesystem::resize_file(name, size);
    HostFile output = 0;
    ASSERT_EQ(HostFileOpenWrite(name.c_str(), &output), 0);
    open_.push_back(output);
    ASSERT_EQ(HostFileSeek(output, size), 0);
    Outputs out;
    // Six pixels need 1 + 14 + 6 = 21 bytes, one more than is left.
    EXPECT_EQ(Convert(source, output, 0, {6, 1, 1, 8, 1, 1}, out), VelmoraOutputTooLarge);
    EXPECT_EQ(out.colorTable, 0u);
    // Five pixels need exactly the 20 bytes left. The same handles serve again without a new seek,
    // so this also shows that the refusal moved nothing in the output; the size check below
    // confirms it.
    EXPECT_EQ(Convert(source, output, 0, {5, 1, 1, 8, 1, 1}, out), 0);
    FreeTables(out);
    EXPECT_EQ(HostFileClose(output), 0);
    std::erase(open_, output);
    EXPECT_EQ(std::filesystem::file_size(name), uint64_t{size} + 1 + 14 + 5);
}

TEST_F(ConvertBitmapTest, SourceThatHoldsExactlyTheImageIsEnough) {
    // Two bytes to skip and three pixels make up the whole file, so a length check that asked for
    // one byte more would refuse it.
    const HostFile source = Source({9, 9, 0x12, 0x34, 0x56});
    const HostFile output = Output();
    Outputs out;
    ASSERT_EQ(Convert(source, output, 2, {3, 1, 1, 8, 1, 1}, out), 0);
    EXPECT_EQ(ParseRecords(CloseAndReadOutput(output), 0).at(0).pixels, (Bytes{0x12, 0x34, 0x56}));
    FreeTables(out);
}

TEST_F(ConvertBitmapTest, BadHandlesAndArgumentsAreStatuses) {
    const HostFile source = Source({0x12, 0x34});
    const HostFile output = Output();
    const Shape bilevel{8, 2, 1, 1, 1, 1};
    Outputs out;
    EXPECT_EQ(Convert(0, output, 0, bilevel, out), VelmoraBadFileHandle);
    EXPECT_EQ(Convert(source, 0xBAD, 0, bilevel, out), VelmoraBadFileHandle);
    // One handle cannot serve as both source and output; the refusal is a bad argument, not a bad
    // handle, since the handle itself is valid.
    EXPECT_EQ(Convert(source, source, 0, bilevel, out), VelmoraBadArgument);
    // Called directly because Convert passes the addresses of real fields and so cannot hand over
    // a null pointer.
    EXPECT_EQ(HostConvertBitmap(source, output, 0, 8, 2, 1, 1, 1, 1, nullptr, &out.colorTable, &out.secondaryTable,
                                &out.colorCount, &out.secondaryCount, 1),
              VelmoraBadArgument);
    Outputs badTable;
    badTable.colorTable = 0xBAD;
    // The count fits the 8-bit depth, so the handle is the only thing wrong with this call and its
    // status can be told apart from a refusal of the shape.
    badTable.colorCount = 256;
    EXPECT_EQ(Convert(source, output, 0, {2, 1, 1, 8, 1, 2}, badTable), VelmoraBadMemHandle);
    EXPECT_EQ(badTable.colorTable, 0xBADu);
    // A directory handle already held would be overwritten and lost.
    Outputs held;
    held.secondaryTable = 0xBAD;
    EXPECT_EQ(Convert(source, output, 0, bilevel, held), VelmoraBadArgument);
    EXPECT_EQ(out.conversionCount, 0xEEEE);
    // One output served all the calls above, so its being empty shows that none of them wrote to
    // it.
    EXPECT_EQ(CloseAndReadOutput(output).size(), 0u);
    // The bad handles above were refused before any table lookup, so the
    // library saw no breach; a lookup of 0xBAD as a block counts as one.
    VelmoraResetBreaches();
}

// A write that fails halfway (the output is read-only) frees the tables the
// call had made and hands nothing over.
TEST_F(ConvertBitmapTest, FailureAfterAllocatingReleasesEverything) {
    // The source holds the whole image and the shape is a valid one, so the call gets past its
    // checks on the input and fails only because of the output.
    const HostFile source = Source({0x12, 0x34});
    const std::string name = dir_.File("readonly");
    testsupport::WriteFile(name, {});
    HostFile output = 0;
    ASSERT_EQ(HostFileOpenRead(name.c_str(), &output), 0);
    open_.push_back(output);
    Outputs out;
    EXPECT_EQ(Convert(source, output, 0, {8, 2, 1, 1, 1, 1}, out), VelmoraAccessDenied);
    // The handles must read 0 again: a caller that found one set would free a block the converter
    // has already released.
    EXPECT_EQ(out.colorTable, 0u);
    EXPECT_EQ(out.secondaryTable, 0u);
    EXPECT_EQ(out.colorCount, 0);
    // TearDown checks that no block is left.
}

TEST_F(ConvertBitmapTest, InjectedFaultFailsTheWholeCallBeforeItTouchesAnything) {
    const HostFile source = Source({0x12, 0x34});
    const HostFile output = Output();
    // The fault is set for the second call of this operation, so earlier calls must not count.
    // After the reset the first conversion is number 1 and succeeds, and the next one meets the
    // fault.
    VelmoraResetCalls();
    VelmoraFailCall(VelmoraOpConvertBitmap, 2, VelmoraWriteError);
    Outputs first, second;
    ASSERT_EQ(Convert(source, output, 0, {8, 2, 1, 1, 1, 1}, first), 0);
    // Measured after the successful conversion. The failed one must leave the file at this size,
    // with no pad, prefix or pixels added.
    uint32_t size = 0;
    ASSERT_EQ(HostFileSize(output, &size), 0);
    EXPECT_EQ(Convert(source, output, 0, {8, 2, 1, 1, 1, 1}, second), VelmoraWriteError);
    EXPECT_TRUE(VelmoraFaultFired());
    EXPECT_EQ(VelmoraCallCount(VelmoraOpConvertBitmap), 2u);
    EXPECT_EQ(second.colorTable, 0u);
    EXPECT_EQ(CloseAndReadOutput(output).size(), size);
    FreeTables(first);
}

// The converter keeps nothing between calls: conversions on two threads at
// once each produce their own image.
TEST_F(ConvertBitmapTest, ConversionsOnSeveralThreadsDoNotMix) {
    constexpr int kThreads = 4;
    constexpr uint16_t kWidth = 300, kHeight = 400;
    std::vector<Bytes> images(kThreads);
    std::vector<HostFile> sources, outputs;
    std::vector<std::string> names;
    for (int t = 0; t < kThreads; ++t) {
        images[t].resize(size_t{kWidth} * kHeight);
        // The factor differs from thread to thread, from 3 to 6, so rows that strayed into another
        // thread's output would not match.
        for (size_t i = 0; i < images[t].size(); ++i) images[t][i] = static_cast<uint8_t>(i * (t + 3));
        // Files are made here, before any thread starts, because Source and Output change the
        // fixture's lists and its counter without a lock.
        sources.push_back(Source(images[t]));
        outputs.push_back(Output());
        names.push_back(outputName_);
    }
    std::vector<Outputs> results(kThreads);
    // Starts at a value other than 0, so a conversion that never stored its status cannot pass for
    // a success.
    std::vector<Status> statuses(kThreads, 0xFFFF);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The vectors are shared by
        // reference but already have their full size, so each thread writes to its own elements
        // and nothing is moved in memory.
        threads.emplace_back([&, t] {
            statuses[t] = Convert(sources[t], outputs[t], 0, {kWidth, kHeight, 1, 8, 1, 1}, results[t]);
        });
    }
    // All threads must have finished before the results are read below, and a thread object still
    // joinable when destroyed would end the program.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(statuses[t], 0);
        // Puts back the name that belongs to this handle, since the member still holds that of the
        // last output made.
        outputName_ = names[t];
        Bytes all;
        for (const PixelRecord& r : ParseRecords(CloseAndReadOutput(outputs[t]), 0)) {
            all.insert(all.end(), r.pixels.begin(), r.pixels.end());
        }
        EXPECT_EQ(all, images[t]);
        FreeTables(results[t]);
    }
}

}  // namespace
