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

struct Way {
    const char* name;
    uint32_t (*crc)(std::span<const uint8_t>, uint32_t);
    bool available;
};

std::vector<Way> Ways() {
    std::vector<Way> ways = {{"Crc32", [](std::span<const uint8_t> b, uint32_t p) { return Crc32(b, p); }, true},
                             {"tables", detail::Crc32ByTable, true}};
#if VELMORA_CRC32_CLMUL
    ways.push_back({"carry-less multiply", detail::Crc32ByCarrylessMultiply, detail::CarrylessMultiplyAvailable()});
#endif
    return ways;
}

// Every length around the 8-byte step of the tables and the 16- and 64-byte
// steps of the folding, at every start alignment, against a bit-at-a-time
// reference, catches a wrong table or constant or a lost tail byte; a large
// buffer a wrong fold of many blocks.
TEST(Crc32, EachWayMatchesBitwiseReferenceAtEveryLengthAndAlignment) {
    std::vector<uint8_t> data(1 << 20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7 + (i >> 11));
    for (const Way& way : Ways()) {
        if (!way.available) continue;
        SCOPED_TRACE(way.name);
        for (size_t start = 0; start < 16; ++start) {
            for (size_t length = 0; length <= 300; ++length) {
                const std::span<const uint8_t> piece(data.data() + start, length);
                ASSERT_EQ(way.crc(piece, 0), testsupport::BitwiseCrc32(piece)) << start << "+" << length;
            }
        }
        EXPECT_EQ(way.crc(data, 0), testsupport::BitwiseCrc32(data));
        const auto whole = std::span<const uint8_t>(data).first(1000);
        EXPECT_EQ(way.crc(whole.subspan(333), way.crc(whole.first(333), 0)), testsupport::BitwiseCrc32(whole));
    }
}

TEST(Crc32, PiecesChainToTheWhole) {
    const auto whole = Bytes("123456789");
    EXPECT_EQ(Crc32(whole.subspan(4), Crc32(whole.first(4))), 0xCBF43926u);
}

}  // namespace
}  // namespace velmora::convert
