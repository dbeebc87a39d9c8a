#include "tools/document/crc32.h"

#include <array>
#include <cstddef>

namespace document {
namespace {

// Eight tables of 256 entries: Tables[0] is the byte-at-a-time table of the
// reflected polynomial; Tables[k][n] is the CRC of byte n followed by k zero
// bytes, so that eight bytes can be folded in with eight independent
// lookups ("slicing by 8", as zlib and Intel describe it).
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
    CrcTables tables{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (size_t k = 1; k < tables.size(); ++k)
        for (uint32_t n = 0; n < 256; ++n)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
    return tables;
}

constexpr CrcTables Tables = MakeCrcTables();

// Four bytes as the reflected CRC takes them, lowest first, on any machine.
uint32_t LittleEndian32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

// The byte loop waits on each table load before the next; eight bytes a step
// through the eight tables make the loads independent, several times as fast
// on the megabytes of bands that list, render, repair and --append check.
uint32_t Crc32Update(uint32_t crc, std::span<const uint8_t> bytes) {
    uint32_t c = crc ^ 0xFFFFFFFFu;
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
        const uint32_t low = c ^ LittleEndian32(p);
        const uint32_t high = LittleEndian32(p + 4);
        c = Tables[7][low & 0xFF] ^ Tables[6][(low >> 8) & 0xFF] ^ Tables[5][(low >> 16) & 0xFF] ^
            Tables[4][low >> 24] ^ Tables[3][high & 0xFF] ^ Tables[2][(high >> 8) & 0xFF] ^
            Tables[1][(high >> 16) & 0xFF] ^ Tables[0][high >> 24];
    }
    for (; n > 0; ++p, --n) c = Tables[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t Crc32(std::span<const uint8_t> bytes) { return Crc32Update(0, bytes); }

}  // namespace document
