// DecodeModifiedHuffman on streams written in the test with the T.4 code
// list: rows, make-up chains, the width test, the window and its refill,
// and the stops for streams that end early or hold no code.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/filter_status.h"
#include "tests/huffman/decoder_fixture.h"
#include "tests/huffman/t4_stream.h"

namespace {

using huffmantest::BitWriter;
using huffmantest::Colour;
using huffmantest::DecoderTest;
using huffmantest::Geometry;
using huffmantest::Makeup;
using huffmantest::PackRow;
using huffmantest::PutRow;
using huffmantest::PutRun;
using huffmantest::Terminating;

using Runs = std::vector<uint32_t>;

struct Image {
    std::vector<uint8_t> stream;
    std::vector<uint8_t> rows;  // the expected temporary file
};

Image Encode(uint16_t width, const std::vector<Runs>& rows) {
    BitWriter out;
    Image image;
    const auto bytesPerRow = static_cast<uint16_t>((width + 7u) / 8);
    for (const Runs& runs : rows) {
        PutRow(out, runs);
        const auto packed = PackRow(runs, bytesPerRow);
        image.rows.insert(image.rows.end(), packed.begin(), packed.end());
    }
    image.stream = out.Bytes();
    return image;
}

struct RowsCase {
    const char* name;
    uint16_t width;
    std::vector<Runs> rows;
    friend void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }
};

class DecodesRows : public DecoderTest, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(DecodesRows, AsEncoded) {
    const RowsCase& c = GetParam();
    const Image image = Encode(c.width, c.rows);
    const auto outcome = Decode(image.stream, {c.width, static_cast<uint16_t>(c.rows.size())});
    EXPECT_EQ(outcome.status, StatusSuccess);
    EXPECT_EQ(outcome.rows, image.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DecodesRows,
    ::testing::Values(RowsCase{"white_black_white", 8, {{3, 2, 3}}},
                      RowsCase{"ending_on_a_black_run", 8, {{5, 3}, {0, 8}, {7, 1}}},
                      RowsCase{"width_not_a_multiple_of_8", 13, {{4, 9}, {13}, {0, 13}, {12, 1}}},
                      // The first row's codes end on a byte boundary (white 2 and black 6
                      // are 4 bits each), so the next row follows without a skipped byte.
                      RowsCase{"rows_on_byte_boundaries", 8, {{2, 6}, {8}, {1, 1, 1, 1, 1, 1, 1, 1}, {2, 6}}},
                      RowsCase{"make_up_codes_of_both_colours", 5000, {{1000, 3000, 1000}, {0, 64, 4936}, {4999, 1}}},
                      RowsCase{"extended_make_up_chains",
                               9000,
                               {{2560 * 3 + 64, 9000 - 2560 * 3 - 64}, {0, 2560 * 3 + 1, 9000 - 2560 * 3 - 1}}},
                      RowsCase{"widest_row", 65535, {{65535}, {0, 65535}, {1, 65533, 1}}},
                      RowsCase{"one_pixel", 1, {{1}, {0, 1}, {1}}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(DecoderTest, MakeupRunsAddUpToTheTerminatingRun) {
    BitWriter out;
    out.Put(Makeup(Colour::White, 2560));
    out.Put(Makeup(Colour::White, 64));
    out.Put(Terminating(Colour::White, 0));
    const auto outcome = Decode(out.Bytes(), {2624, 1});
    EXPECT_EQ(outcome.status, StatusSuccess);
    EXPECT_EQ(outcome.rows, std::vector<uint8_t>(328, 0xFF));
}

TEST_F(DecoderTest, HeightZeroReadsTheFirstStretchAndWritesNothing) {
    const Image image = Encode(8, {{8}});
    const auto outcome = Decode(image.stream, {8, 0});
    EXPECT_EQ(outcome.status, StatusSuccess);
    EXPECT_TRUE(outcome.rows.empty());
    EXPECT_EQ(outcome.reads, 1u);
}

// Success means the read got all the bytes it asked for, so one read and a
// success show that it asked for exactly the stream's length.
TEST_F(DecoderTest, ShortStreamIsReadInOneReadOfItsLength) {
    std::mt19937 random(7);
    std::vector<Runs> rows;
    for (int i = 0; i < 200; ++i) {
        const uint32_t white = random() % 100;
        rows.push_back({white, 100 - white});
    }
    const Image image = Encode(100, rows);
    ASSERT_LT(image.stream.size(), 2048u);
    const auto outcome = Decode(image.stream, {100, static_cast<uint16_t>(rows.size())});
    EXPECT_EQ(outcome.status, StatusSuccess);
    EXPECT_EQ(outcome.rows, image.rows);
    EXPECT_EQ(outcome.reads, 1u);
}

// Streams that are wrong, or end, before the last row: the rows decoded
// until then are in the temporary file.
struct FailureCase {
    const char* name;
    uint16_t width;
    uint16_t height;
    std::vector<uint8_t> stream;
    Status status;
    size_t rowsWritten;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<uint8_t> Bits(const std::vector<std::pair<Colour, uint32_t>>& runs, bool align = true) {
    BitWriter out;
    for (const auto& [colour, run] : runs) PutRun(out, colour, run);
    if (align) out.Align();
    return out.Bytes();
}

std::vector<uint8_t> Prefix(std::vector<uint8_t> bytes, size_t count) {
    bytes.resize(count);
    return bytes;
}

constexpr Colour W = Colour::White;
constexpr Colour B = Colour::Black;

// One row: `count` make-up codes of 2560 of the colour, then its terminating
// code of 0 (a black run after a white run of 0).
std::vector<uint8_t> MakeupChain(Colour colour, uint32_t count) {
    BitWriter out;
    if (colour == B) out.Put(Terminating(W, 0));
    for (uint32_t i = 0; i < count; ++i) out.Put(Makeup(colour, 2560));
    out.Put(Terminating(colour, 0));
    out.Align();
    return out.Bytes();
}

class FailsToDecode : public DecoderTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailsToDecode, WithItsStatus) {
    const FailureCase& c = GetParam();
    const auto outcome = Decode(c.stream, {c.width, c.height});
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.rows.size(), c.rowsWritten * ((c.width + 7u) / 8));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FailsToDecode,
    ::testing::Values(
        FailureCase{"white_run_past_the_width", 8, 2, Bits({{W, 8}, {W, 9}}), StatusBadRunLength, 1},
        FailureCase{"pending_make_up_past_the_width", 100, 1, Bits({{W, 104}}), StatusBadRunLength, 0},
        // A black run past the width leaves a row that can never end; the
        // decode stops there, whatever follows, as the next white run's
        // width test would.
        FailureCase{"white_run_after_a_black_run_past_the_width", 8, 1, Bits({{W, 2}, {B, 10}, {W, 0}}),
                    StatusBadRunLength, 0},
        FailureCase{"black_run_past_the_width_at_the_end", 8, 1, Bits({{W, 2}, {B, 10}}), StatusBadRunLength, 0},
        // 1,677,722 make-up codes of 2560 add up to 2^32 + 1024: a sum kept
        // in 32 bits would wrap to a valid run of the row's width.
        FailureCase{"white_make_up_chain_that_would_wrap", 1024, 1, MakeupChain(W, 1677722), StatusBadRunLength, 0},
        FailureCase{"black_make_up_chain_that_would_wrap", 1024, 1, MakeupChain(B, 1677722), StatusBadRunLength, 0},
        FailureCase{"fewer_rows_than_the_height", 8, 3, Encode(8, {{8}, {3, 5}}).stream, StatusBadRunLength, 2},
        FailureCase{"empty_stream", 8, 1, {}, StatusBadRunLength, 0},
        // White 2, black 3, then the first bit of white 3 (1000): the code
        // would end in the zero bits past the stream's last byte.
        FailureCase{"code_ending_past_the_stream", 8, 1, {0b01111010}, StatusBadRunLength, 0},
        FailureCase{"stream_ends_inside_a_make_up_chain", 3000, 1, Prefix(Bits({{W, 2560}}, false), 1),
                    StatusBadRunLength, 0},
        // Eight zero bits begin no code of T.4.
        FailureCase{"zero_bits", 8, 1, {0, 0, 0, 0}, StatusBadRunLength, 0},
        FailureCase{"zero_bits_after_a_row", 8, 2, {0b10011000, 0, 0, 0}, StatusBadRunLength, 1},
        FailureCase{"zero_bits_where_black_is_expected", 16, 1, {0b01110000, 0, 0, 0}, StatusBadRunLength, 0},
        // A Group 3 end-of-line code is not part of TIFF compression 2.
        FailureCase{"end_of_line_code", 8, 1, {0b00000000, 0b00011001, 0b10000000}, StatusBadRunLength, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(DecoderTest, RowBufferTooSmallForTheWidthIsRefusedBeforeReading) {
    const Image image = Encode(17, {{17}});
    const auto outcome = Decode(image.stream, {17, 1, uint16_t{2}});
    EXPECT_EQ(outcome.status, StatusUnsupportedFormat);
    EXPECT_TRUE(outcome.rows.empty());
    EXPECT_EQ(outcome.reads, 0u);
}

TEST_F(DecoderTest, LargerRowBufferKeepsItsTailZero) {
    const Image image = Encode(8, {{8}, {3, 5}});
    const auto outcome = Decode(image.stream, {8, 2, uint16_t{3}});
    EXPECT_EQ(outcome.status, StatusSuccess);
    EXPECT_EQ(outcome.rows, (std::vector<uint8_t>{0xFF, 0, 0, 0xE0, 0, 0}));
}

// ---- The window and its refill ------------------------------------------

constexpr uint16_t FillWidth = 1800;

// A row of width 1800 coded in exactly 2 bytes (extended 1792, white 8) or,
// with a longer chain of make-up codes, in 3 (make-up 1728, make-up 64,
// white 8): filler that moves the next row to any byte.
void PutFillRow(BitWriter& out, int bytes) {
    if (bytes == 2) {
        out.Put(Makeup(W, 1792));
    } else {
        out.Put(Makeup(W, 1728));
        out.Put(Makeup(W, 64));
    }
    out.Put(Terminating(W, 8));
    out.Align();
}

// Rows that each fill 2 or 3 bytes until the stream holds `bytes` bytes.
void FillTo(BitWriter& out, Image& image, size_t bytes) {
    const auto packed = PackRow(Runs{FillWidth}, FillWidth / 8);
    while (out.Bytes().size() < bytes) {
        const size_t left = bytes - out.Bytes().size();
        ASSERT_NE(left, 1u) << "no fill row of one byte";
        PutFillRow(out, left % 2 == 1 ? 3 : 2);
        image.rows.insert(image.rows.end(), packed.begin(), packed.end());
    }
}

uint16_t Height(const Image& image) { return static_cast<uint16_t>(image.rows.size() / (FillWidth / 8)); }

// A black make-up code of 13 bits that begins at a chosen bit near the
// point where the window is refilled (the byte 2037 or later holding the
// next bit), so that the code lies in the bytes carried to the window's
// start.  The white run before it sets the bit within the byte.
TEST_F(DecoderTest, CodeThatStraddlesTheRefillPointDecodesAsIfContinuous) {
    const std::pair<uint32_t, int> leads[] = {{2, 4}, {8, 5}, {1, 6}, {18, 7}, {0, 8}};
    for (size_t rowStart = 2030; rowStart <= 2040; ++rowStart) {
        for (const auto& [white, leadBits] : leads) {
            SCOPED_TRACE("row at byte " + std::to_string(rowStart) + ", code at bit " +
                         std::to_string(rowStart * 8 + leadBits));
            BitWriter out;
            Image image;
            FillTo(out, image, rowStart);
            const Runs row{white, 1728, FillWidth - 1728 - white};
            PutRow(out, row);
            const auto packed = PackRow(row, FillWidth / 8);
            image.rows.insert(image.rows.end(), packed.begin(), packed.end());
            FillTo(out, image, 4500);
            image.stream = out.Bytes();
            const auto outcome = Decode(image.stream, {FillWidth, Height(image)});
            ASSERT_EQ(outcome.status, StatusSuccess);
            ASSERT_EQ(outcome.rows, image.rows);
        }
    }
}

// Streams whose length puts what remains, at the first refill, between
// 2048 minus the kept bytes and 2048: every byte of the stream must reach
// the window once and in order, with nothing of the previous stretch left
// in it.  Also the lengths around one and two windows.
TEST_F(DecoderTest, RefillReadsEveryByteOnceWhateverRemains) {
    for (size_t length :
         {2047u, 2048u, 2049u, 4070u, 4084u, 4086u, 4088u, 4090u, 4092u, 4095u, 4096u, 4097u, 6135u, 6140u, 12000u}) {
        for (uint32_t seed = 0; seed < 4; ++seed) {
            SCOPED_TRACE("stream of " + std::to_string(length) + " bytes, seed " + std::to_string(seed));
            std::mt19937 random(seed);
            BitWriter out;
            Image image;
            // Rows of many short runs, so that codes end at every bit.
            while (out.Bytes().size() + 200 < length) {
                Runs row;
                uint32_t left = FillWidth;
                for (bool white = true; left > 0; white = !white) {
                    const uint32_t run = std::min<uint32_t>(left, random() % (random() % 4 == 0 ? 300 : 20));
                    row.push_back(run);
                    left -= run;
                }
                PutRow(out, row);
                const auto packed = PackRow(row, FillWidth / 8);
                image.rows.insert(image.rows.end(), packed.begin(), packed.end());
            }
            FillTo(out, image, length);
            image.stream = out.Bytes();
            ASSERT_EQ(image.stream.size(), length);
            const auto outcome = Decode(image.stream, {FillWidth, Height(image)});
            ASSERT_EQ(outcome.status, StatusSuccess);
            ASSERT_EQ(outcome.rows, image.rows);
        }
    }
}

// A stream that ends right after a refill point: the last rows are missing,
// and the decoder stops instead of decoding the bytes left in the window.
TEST_F(DecoderTest, StreamEndingInASecondWindowStops) {
    BitWriter out;
    Image image;
    FillTo(out, image, 3000);
    image.stream = out.Bytes();
    const auto outcome = Decode(image.stream, {FillWidth, static_cast<uint16_t>(Height(image) + 1)});
    EXPECT_EQ(outcome.status, StatusBadRunLength);
    EXPECT_EQ(outcome.rows, image.rows);
}

}  // namespace
