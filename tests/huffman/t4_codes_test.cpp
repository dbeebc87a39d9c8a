// The T.4 code list against the standard's properties, and the host's scan
// operations against that list.
#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "tests/huffman/t4_stream.h"
#include "velmora/huffman/t4_codes.h"

namespace {

using huffmantest::BitWriter;
using huffmantest::Colour;
using huffmantest::Scan;
using huffmantest::Table;
using velmora::huffman::T4Code;

struct NamedTable {
    const char* name;
    std::span<const T4Code> codes;
    size_t count;
    uint16_t firstRun;
    uint16_t runStep;
};

const NamedTable AllTables[] = {
    {"white terminating", velmora::huffman::WhiteTerminatingCodes, 64, 0, 1},
    {"black terminating", velmora::huffman::BlackTerminatingCodes, 64, 0, 1},
    {"white make-up", velmora::huffman::WhiteMakeupCodes, 27, 64, 64},
    {"black make-up", velmora::huffman::BlackMakeupCodes, 27, 64, 64},
    {"extended make-up", velmora::huffman::ExtendedMakeupCodes, 13, 1792, 64},
};

TEST(T4Codes, CountsRunsAndLengthsAreThoseOfTheStandard) {
    int longest = 0;
    for (const NamedTable& table : AllTables) {
        SCOPED_TRACE(table.name);
        ASSERT_EQ(table.codes.size(), table.count);
        for (size_t i = 0; i < table.codes.size(); ++i) {
            const T4Code& code = table.codes[i];
            EXPECT_EQ(code.run, table.firstRun + i * table.runStep);
            EXPECT_GE(code.length, 2);
            EXPECT_LE(code.length, 13);
            EXPECT_EQ(code.bits >> code.length, 0) << "run " << code.run;
            longest = std::max<int>(longest, code.length);
        }
    }
    EXPECT_EQ(longest, velmora::huffman::T4MaxCodeLength);
}

std::string BitText(const T4Code& code) {
    std::string text;
    for (int i = code.length; i-- > 0;) text += (code.bits >> i & 1) ? '1' : '0';
    return text;
}

// Checked pairwise on the bit strings, independent of how the host's tables
// are built.
void ExpectPrefixFree(const std::vector<std::span<const T4Code>>& parts) {
    std::vector<std::string> codes;
    for (auto part : parts)
        for (const T4Code& code : part) codes.push_back(BitText(code));
    for (size_t a = 0; a < codes.size(); ++a)
        for (size_t b = 0; b < codes.size(); ++b) {
            if (a != b) { EXPECT_NE(codes[b].rfind(codes[a], 0), 0u) << codes[a] << " begins " << codes[b]; }
        }
}

TEST(T4Codes, EachCodeSetIsPrefixFree) {
    using namespace velmora::huffman;
    {
        SCOPED_TRACE("white codes");
        ExpectPrefixFree({WhiteTerminatingCodes, WhiteMakeupCodes, ExtendedMakeupCodes});
    }
    {
        SCOPED_TRACE("black codes");
        ExpectPrefixFree({BlackTerminatingCodes, BlackMakeupCodes, ExtendedMakeupCodes});
    }
    {
        SCOPED_TRACE("the make-up lookup's table of both colours");
        ExpectPrefixFree({WhiteMakeupCodes, BlackMakeupCodes, ExtendedMakeupCodes});
    }
}

// Every code of the list, at every bit offset within a byte and followed by
// random bits, is found by its lookup with its run, its validity and an
// advance of exactly its length.
struct LookupCase {
    const char* name;
    std::span<const T4Code> codes;
    Table table;
    uint16_t validity;
};

TEST(T4Lookup, FindsEveryCodeOfTheListWithItsRunAndLength) {
    using namespace velmora::huffman;
    const LookupCase cases[] = {
        {"white terminating", WhiteTerminatingCodes, Table::White, HuffWhiteValid},
        {"black terminating", BlackTerminatingCodes, Table::Black, HuffBlackValid},
        {"white make-up", WhiteMakeupCodes, Table::Makeup, HuffWhiteValid},
        {"black make-up", BlackMakeupCodes, Table::Makeup, HuffBlackValid},
        {"extended make-up", ExtendedMakeupCodes, Table::Makeup, HuffWhiteValid | HuffBlackValid},
    };
    std::mt19937 random(2624);
    for (const LookupCase& c : cases) {
        for (const T4Code& code : c.codes) {
            for (uint16_t offset = 0; offset < 8; ++offset) {
                SCOPED_TRACE(std::string(c.name) + " run " + std::to_string(code.run) + " offset " +
                             std::to_string(offset));
                BitWriter out;
                out.Put(random(), offset);
                out.Put(code);
                out.Put(random(), 32);
                const auto found = Scan(out.Bytes().data(), offset, c.table);
                EXPECT_EQ(found.result, HuffComplete | c.validity | code.run);
                EXPECT_EQ(found.count, code.length);
            }
        }
    }
}

// Runs encoded with the list come back through the scan operations, tried in
// the decoder's order: make-up codes of the colour, then its terminating
// codes.
TEST(T4Lookup, RoundTripOfEncodedRuns) {
    std::mt19937 random(1728);
    std::vector<uint32_t> runs;
    BitWriter out;
    Colour colour = Colour::White;
    for (int i = 0; i < 3000; ++i) {
        const uint32_t run = i % 3 == 0 ? random() % 8000 : random() % 64;
        runs.push_back(run);
        huffmantest::PutRun(out, colour, run);
        colour = colour == Colour::White ? Colour::Black : Colour::White;
    }
    std::vector<uint8_t> bytes = out.Bytes();
    bytes.resize(bytes.size() + 4);
    // The bit index is 16 bits wide, so the stream is decoded in stretches
    // restarted at the byte that holds the next bit.
    uint64_t position = 0;
    colour = Colour::White;
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        uint32_t decoded = 0;
        const uint16_t validity = colour == Colour::White ? HuffWhiteValid : HuffBlackValid;
        for (;;) {
            const uint8_t* window = bytes.data() + position / 8;
            const auto bit = static_cast<uint16_t>(position % 8);
            const auto makeup = Scan(window, bit, Table::Makeup);
            if (makeup.result & validity) {
                decoded += makeup.result & HuffRunMask;
                position += makeup.count;
                continue;
            }
            const auto term = Scan(window, bit, colour == Colour::White ? Table::White : Table::Black);
            ASSERT_TRUE(term.result & validity);
            decoded += term.result & HuffRunMask;
            position += term.count;
            break;
        }
        EXPECT_EQ(decoded, runs[i]);
        colour = colour == Colour::White ? Colour::Black : Colour::White;
    }
    EXPECT_EQ(position, out.BitCount());
}

// The scan contract: the call at index p + k reports the k bits p to p+k-1,
// so a code of k bits is decided on the call after its last bit.
TEST(T4Lookup, BlackRunTwoTakesThreeCallsAndAdvancesTwo) {
    for (uint16_t p : {0, 5, 6, 7, 100}) {
        SCOPED_TRACE("bit index " + std::to_string(p));
        BitWriter out;
        out.Put(0, p);
        out.Put(0b11, 2);  // black terminating code of run 2
        out.Put(0, 16);
        int calls = 0;
        const auto found = Scan(out.Bytes().data(), p, Table::Black, &calls);
        EXPECT_EQ(calls, 3);
        EXPECT_EQ(found.result, HuffComplete | HuffBlackValid | 2);
        EXPECT_EQ(found.count, 2);
    }
}

TEST(T4Lookup, NoLookupDecidesOnTheFirstCall) {
    const uint8_t window[4] = {0xFF, 0xFF, 0, 0};
    for (uint16_t p = 0; p < 16; ++p) {
        uint32_t state = 0;
        const uint16_t code = HostHuffGetCode(window, p, &state);
        EXPECT_EQ(HostHuffMakeup(code), 0);
        EXPECT_EQ(HostHuffWhite(code), 0);
        EXPECT_EQ(HostHuffBlack(code), 0);
    }
}

// Bits that begin no code of a table: the lookup decides with neither
// validity bit, and a second scan from the same index, with the state set to
// 0 again, sees the same bits (a failed code consumes nothing).
TEST(T4Lookup, BitsThatBeginNoCodeEndTheScanWithoutAValidity) {
    struct Case {
        const char* name;
        uint32_t bits;
        uint32_t length;
        Table table;
        uint16_t decidedAfter;  // bits gathered when the lookup gives up
    };
    const Case cases[] = {
        {"zeros as white", 0, 24, Table::White, 7},     // white codes have at most 6 leading zeros
        {"zeros as black", 0, 24, Table::Black, 7},     // and so have black codes
        {"zeros as make-up", 0, 24, Table::Makeup, 8},  // extended codes begin 0000000 1
        {"the end-of-line code", 0b000000000001, 12, Table::White, 7},
        {"a black code as make-up", 0b11, 2, Table::Makeup, 4},  // 11 0 begins only 11011
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter out;
        out.Put(0b101, 3);
        out.Put(c.bits, c.length);
        out.Put(0, 32);
        const auto first = Scan(out.Bytes().data(), 3, c.table);
        EXPECT_EQ(first.result, HuffComplete);
        EXPECT_EQ(first.count, c.decidedAfter);
        const auto again = Scan(out.Bytes().data(), 3, c.table);
        EXPECT_EQ(again.result, first.result);
        EXPECT_EQ(again.count, first.count);
    }
}

// The code value of n bits is their heap index, (1 << n) - 1 + bits; from
// 14 bits on, past the longest code, every value is no code of any table.
TEST(T4Lookup, CodeValuesPastThirteenBitsAreNoCode) {
    const uint8_t window[4] = {0b10110000, 0, 0, 0};
    uint32_t state = 0;
    uint32_t bits = 0;
    for (uint16_t n = 0; n <= 15; ++n) {
        SCOPED_TRACE("bits gathered: " + std::to_string(n));
        const uint16_t code = HostHuffGetCode(window, n, &state);
        EXPECT_EQ(code, (1u << n) - 1 + bits);
        bits = bits << 1 | (window[n / 8] >> (7 - n % 8) & 1u);
        if (n > 13) {
            EXPECT_EQ(HostHuffMakeup(code), HuffComplete);
            EXPECT_EQ(HostHuffWhite(code), HuffComplete);
            EXPECT_EQ(HostHuffBlack(code), HuffComplete);
        }
    }
}

// The tables cover every 16-bit value, so no value a caller hands in is
// out of range; none past the strings of 13 bits matches a code.
TEST(T4Lookup, ValuesPastTheLongestCodeAreNoCode) {
    for (uint32_t code = HostHuffShortestOverlong; code <= 0xFFFF; ++code) {
        const auto value = static_cast<uint16_t>(code);
        ASSERT_EQ(HostHuffMakeup(value), HuffComplete) << code;
        ASSERT_EQ(HostHuffWhite(value), HuffComplete) << code;
        ASSERT_EQ(HostHuffBlack(value), HuffComplete) << code;
    }
}

TEST(T4SetPixel, SetsExactlyTheOneBitOfThePixel) {
    for (uint16_t pixel : {0, 1, 7, 8, 15, 16, 23, 8191, 65535}) {
        SCOPED_TRACE("pixel " + std::to_string(pixel));
        std::vector<uint8_t> row(8192, 0);
        row[pixel / 8] = 0;
        HostHuffSetPixel(row.data(), pixel);
        std::vector<uint8_t> expected(8192, 0);
        expected[pixel / 8] = static_cast<uint8_t>(0x80 >> (pixel % 8));
        EXPECT_EQ(row, expected);
        HostHuffSetPixel(row.data(), pixel);  // setting twice keeps it set
        EXPECT_EQ(row, expected);
    }
    std::vector<uint8_t> row(2, 0xFF);
    HostHuffSetPixel(row.data(), 9);  // changes no other bit
    EXPECT_EQ(row, (std::vector<uint8_t>{0xFF, 0xFF}));
}

}  // namespace
