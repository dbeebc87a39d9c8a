#include "velmora/convert/crc32.h"

#include <gtest/gtest.h>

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

// Every length around the 8-byte step and every start alignment, against a
// bit-at-a-time reference, catches a wrong slice table or a lost tail byte.
TEST(Crc32, MatchesBitwiseReferenceAtEveryLengthAndAlignment) {
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    for (size_t start = 0; start < 8; ++start) {
        for (size_t length = 0; length + start <= 70; ++length) {
            const std::span<const uint8_t> piece(data.data() + start, length);
            ASSERT_EQ(Crc32(piece), testsupport::BitwiseCrc32(piece)) << start << "+" << length;
        }
    }
    EXPECT_EQ(Crc32(data), testsupport::BitwiseCrc32(data));
}

TEST(Crc32, PiecesChainToTheWhole) {
    const auto whole = Bytes("123456789");
    EXPECT_EQ(Crc32(whole.subspan(4), Crc32(whole.first(4))), 0xCBF43926u);
}

}  // namespace
}  // namespace velmora::convert
