// The decoder's calls of the five Modified Huffman operations, counted.  The
// operations are inline code in the decoder, so this binary builds its own
// copy of the decoder with counting_huff_calls.h force-included, which
// routes every call through HostHuffCalls and on to the library's exported
// operations.
// Per pass the decoder scans the make-up codes, then the terminating codes
// of the colour expected; every scan makes one HostHuffGetCode call and one
// lookup per bit examined, up to and including the deciding one, and every
// white pixel costs one HostHuffSetPixel.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "base/filter_status.h"
#include "tests/huffman/counting_huff_calls.h"
#include "tests/huffman/decoder_fixture.h"
#include "tests/huffman/t4_stream.h"

extern "C" {
HostHuffCallCounts HostHuffCalls;
}

namespace {

using huffmantest::BitWriter;
using huffmantest::Colour;
using huffmantest::Table;

using Runs = std::vector<uint32_t>;

// Calls that the contract prescribes for one row of runs below 2560 each:
// for a run of 64 or more a pass that accepts its make-up code, then a pass
// that scans the make-up codes in vain and accepts the terminating code.
struct Expected {
    HostHuffCallCounts counts{};
    uint32_t bit = 0;
    const uint8_t* window = nullptr;

    void Scan(Table table, bool accepted) {
        int calls = 0;
        const auto found = huffmantest::Scan(window, static_cast<uint16_t>(bit), table, &calls);
        counts.getCode += static_cast<uint32_t>(calls);
        uint32_t& lookups = table == Table::Makeup  ? counts.makeup
                            : table == Table::White ? counts.white
                                                    : counts.black;
        lookups += static_cast<uint32_t>(calls);
        if (accepted) bit += found.count;
    }
    void Row(const Runs& runs) {
        Colour colour = Colour::White;
        for (uint32_t run : runs) {
            if (run >= 64) Scan(Table::Makeup, true);
            Scan(Table::Makeup, false);
            Scan(colour == Colour::White ? Table::White : Table::Black, true);
            if (colour == Colour::White) counts.setPixel += run;
            colour = colour == Colour::White ? Colour::Black : Colour::White;
        }
        bit = (bit + 7) & ~7u;
    }
};

struct CountCase {
    const char* name;
    uint16_t width;
    std::vector<Runs> rows;
    friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};

class CountsCalls : public huffmantest::DecoderTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountsCalls, OnePerBitExaminedAndOnePerWhitePixel) {
    const CountCase& c = GetParam();
    BitWriter out;
    for (const Runs& runs : c.rows) huffmantest::PutRow(out, runs);
    const std::vector<uint8_t> stream = out.Bytes();

    Expected expected;
    expected.window = stream.data();
    for (const Runs& runs : c.rows) expected.Row(runs);

    HostHuffCalls = {};
    const auto outcome = Decode(stream, {c.width, static_cast<uint16_t>(c.rows.size())});
    ASSERT_EQ(outcome.status, StatusSuccess);
    EXPECT_EQ(HostHuffCalls.getCode, expected.counts.getCode);
    EXPECT_EQ(HostHuffCalls.makeup, expected.counts.makeup);
    EXPECT_EQ(HostHuffCalls.white, expected.counts.white);
    EXPECT_EQ(HostHuffCalls.black, expected.counts.black);
    EXPECT_EQ(HostHuffCalls.setPixel, expected.counts.setPixel);
}

INSTANTIATE_TEST_SUITE_P(Streams, CountsCalls,
                         ::testing::Values(CountCase{"white_black_white", 8, {{3, 2, 3}}},
                                           CountCase{"leading_black_run", 8, {{0, 8}}},
                                           CountCase{"make_up_codes", 200, {{66, 4, 130}, {0, 136, 64}}},
                                           CountCase{"several_rows", 13, {{4, 9}, {13}, {12, 1}}}),
                         [](const auto& param) { return std::string(param.param.name); });

// The library's exported operations, which this binary calls, and the inline
// code that the filter is built with are one and the same.
TEST(ExportedHuffOperations, AgreeWithTheInlineCode) {
    for (uint32_t code = 0; code < HostHuffCodeValues; ++code) {
        const auto value = static_cast<uint16_t>(code);
        ASSERT_EQ(HostHuffMakeup(value), HostHuffInlineMakeup(value)) << code;
        ASSERT_EQ(HostHuffWhite(value), HostHuffInlineWhite(value)) << code;
        ASSERT_EQ(HostHuffBlack(value), HostHuffInlineBlack(value)) << code;
    }
    std::mt19937 random(7);
    std::vector<uint8_t> window(2048);
    for (uint8_t& byte : window) byte = static_cast<uint8_t>(random());
    for (uint16_t start = 0; start < 2048 * 8 - 16; start = static_cast<uint16_t>(start + 13)) {
        uint32_t exported = 0;
        uint32_t inlined = 0;
        for (uint16_t k = 0; k < 16; ++k) {
            const auto bit = static_cast<uint16_t>(start + k);
            ASSERT_EQ(HostHuffGetCode(window.data(), bit, &exported),
                      HostHuffInlineGetCode(window.data(), bit, &inlined));
            ASSERT_EQ(exported, inlined);
        }
    }
    for (uint16_t pixel = 0; pixel < 64; ++pixel) {
        uint8_t a[8] = {};
        uint8_t b[8] = {};
        HostHuffSetPixel(a, pixel);
        HostHuffInlineSetPixel(b, pixel);
        ASSERT_EQ(std::vector<uint8_t>(a, a + 8), std::vector<uint8_t>(b, b + 8)) << pixel;
    }
}

}  // namespace
