#include "velmora/convert/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <string_view>
#include <vector>

#include "tests/convert/reference_crc.h"

namespace velmora::convert {
namespace {

std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(Crc32, KnownValues) {
    EXPECT_EQ(Crc32(Bytes("123456789")), 0xCBF43926u);  // the CRC-32 check value
    EXPECT_EQ(Crc32({}), 0u);
    EXPECT_EQ(Crc32(Bytes("a")), 0xE8B7BE43u);
    EXPECT_EQ(Crc32(Bytes("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

struct Way {
    const char* name;
    uint32_t (*crc)(std::span<const uint8_t>, uint32_t);
    uint32_t (*copy)(std::span<const uint8_t>, uint8_t*, uint32_t);
};

// Crc32 itself and each way it may take that this processor can run; the
// ones it cannot are left out, and the test says which.
std::vector<Way> Ways() {
    std::vector<Way> ways = {
        {"Crc32", [](std::span<const uint8_t> b, uint32_t p) { return Crc32(b, p); },
         [](std::span<const uint8_t> b, uint8_t* to, uint32_t p) { return CopyWithCrc32(b, to, p); }},
        {"tables", detail::Crc32ByTable, detail::CopyWithCrc32ByTable}};
#if VELMORA_CRC32_CLMUL
    const Way clmul[] = {
        {"carry-less multiply, 128 bits", detail::Crc32ByCarrylessMultiply, detail::CopyWithCrc32ByCarrylessMultiply},
        {"carry-less multiply, 256 bits", detail::Crc32ByWideCarrylessMultiply,
         detail::CopyWithCrc32ByWideCarrylessMultiply}};
    const bool available[] = {detail::CarrylessMultiplyAvailable(), detail::WideCarrylessMultiplyAvailable()};
    for (size_t i = 0; i < std::size(clmul); ++i) {
        if (available[i]) {
            ways.push_back(clmul[i]);
        } else {
            std::cout << "not on this processor, not checked: " << clmul[i].name << "\n";
        }
    }
#endif
    return ways;
}

// Every length around the 8-byte step of the tables, the 16-, 32-, 64- and
// 128-byte steps of the folding and the sizes below which a way hands over
// to a narrower one, at every start alignment within a 256-bit register,
// against a bit-at-a-time reference, catches a wrong table or constant or a
// lost tail byte; a large buffer a wrong fold of many blocks.  The copying
// form must give the same CRC, copy every byte and write nothing else.
TEST(Crc32, EachWayMatchesBitwiseReferenceAtEveryLengthAndAlignment) {
    std::vector<uint8_t> data(1 << 20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7 + (i >> 11));
    const std::vector<Way> ways = Ways();
    std::vector<uint8_t> copy(640 + 64);
    for (size_t start = 0; start < 32; ++start) {
        for (size_t length = 0; length <= 600; ++length) {
            const std::span<const uint8_t> piece(data.data() + start, length);
            const uint32_t expected = testsupport::BitwiseCrc32(piece);
            for (const Way& way : ways) {
                ASSERT_EQ(way.crc(piece, 0), expected) << way.name << ": " << start << "+" << length;
                std::fill(copy.begin(), copy.end(), uint8_t{0xEE});
                uint8_t* to = copy.data() + 32 + (start + 5) % 32;
                ASSERT_EQ(way.copy(piece, to, 0), expected) << way.name << ", copying: " << start << "+" << length;
                ASSERT_TRUE(std::equal(piece.begin(), piece.end(), to)) << way.name << ": " << start << "+" << length;
                ASSERT_TRUE(std::all_of(copy.data(), to, [](uint8_t b) { return b == 0xEE; }));
                ASSERT_TRUE(std::all_of(to + length, copy.data() + copy.size(), [](uint8_t b) { return b == 0xEE; }));
            }
        }
    }
    const uint32_t whole = testsupport::BitwiseCrc32(data);
    const auto first = std::span<const uint8_t>(data).first(1000);
    const uint32_t firstCrc = testsupport::BitwiseCrc32(first);
    std::vector<uint8_t> wholeCopy(data.size());
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        EXPECT_EQ(way.crc(data, 0), whole);
        EXPECT_EQ(
            way.crc(std::span<const uint8_t>(data).subspan(5), way.crc(std::span<const uint8_t>(data).first(5), 0)),
            whole);
        EXPECT_EQ(way.crc(first.subspan(333), way.crc(first.first(333), 0)), firstCrc);
        EXPECT_EQ(way.copy(data, wholeCopy.data(), 0), whole);
        EXPECT_EQ(wholeCopy, data);
    }
}

TEST(Crc32, PiecesChainToTheWhole) {
    const auto whole = Bytes("123456789");
    EXPECT_EQ(Crc32(whole.subspan(4), Crc32(whole.first(4))), 0xCBF43926u);
}

}  // namespace
}  // namespace velmora::convert
