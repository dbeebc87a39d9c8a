#include "velmora/convert/crc32.h"

#include <array>
#include <cstddef>
#include <cstring>

#if VELMORA_CRC32_CLMUL
#include <immintrin.h>
#endif

namespace velmora::convert {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;  // x^32 + x^26 + ... + 1, bit-reversed
constexpr size_t kSlices = 8;

using CrcTables = std::array<std::array<uint32_t, 256>, kSlices>;

// Slicing-by-8: table[0] is the classic byte-at-a-time table; table[k][b] is
// the CRC of byte b followed by k zero bytes, which lets the loop fold eight
// input bytes per step.
constexpr CrcTables MakeTables() {
    CrcTables tables{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t crc = b;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) ? (crc >> 1) ^ kPolynomial : crc >> 1;
        }
        tables[0][b] = crc;
    }
    for (size_t k = 1; k < kSlices; ++k) {
        for (uint32_t b = 0; b < 256; ++b) {
            const uint32_t prev = tables[k - 1][b];
            tables[k][b] = (prev >> 8) ^ tables[0][prev & 0xFFu];
        }
    }
    return tables;
}

constexpr CrcTables kTables = MakeTables();

// The CRC register after `n` bytes from `crc` (no inversion on entry or exit).
uint32_t TableUpdate(uint32_t crc, const uint8_t* p, size_t n) {
    // Bytes are combined explicitly (not loaded as a native word) so the
    // result does not depend on the CPU's byte order.
    while (n >= kSlices) {
        const uint32_t lo = crc ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                   uint32_t{p[3]} << 24);
        crc = kTables[7][lo & 0xFFu] ^ kTables[6][(lo >> 8) & 0xFFu] ^
              kTables[5][(lo >> 16) & 0xFFu] ^ kTables[4][lo >> 24] ^ kTables[3][p[4]] ^
              kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
        p += kSlices;
        n -= kSlices;
    }
    while (n-- > 0) {
        crc = (crc >> 8) ^ kTables[0][(crc ^ *p++) & 0xFFu];
    }
    return crc;
}

#if VELMORA_CRC32_CLMUL
// Folding with carry-less multiplication (Intel, "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ Instruction", 2009), for the
// bit-reflected polynomial: a 128-bit block is multiplied by x^(d+64) and
// x^d mod P, for the distance d it is carried forward, and added to the
// block there; what is left is one block with the same CRC as everything
// folded into it.  Band directories checksum every pixel byte of an image,
// and the tables manage about 2 GB/s, a third of the time of a large
// import; this runs at several times that.
constexpr uint64_t kFold512Low = 0x154442bd4;   // x^(512+32) mod P, reflected
constexpr uint64_t kFold512High = 0x1c6e41596;  // x^(512-32) mod P, reflected
constexpr uint64_t kFold128Low = 0x1751997d0;   // x^(128+32) mod P, reflected
constexpr uint64_t kFold128High = 0x0ccaa009e;  // x^(128-32) mod P, reflected

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i block, __m128i constants, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(block, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(block, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Needs n >= 64; leaves fewer than 16 bytes to the tables.
__attribute__((target("pclmul,sse2"))) uint32_t ClmulUpdate(uint32_t crc, const uint8_t* p, size_t n) {
    __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = Load(p + 16);
    __m128i x2 = Load(p + 32);
    __m128i x3 = Load(p + 48);
    p += 64;
    n -= 64;
    // Four blocks at a time, so that the multiplications overlap.
    const __m128i fold512 = _mm_set_epi64x(static_cast<long long>(kFold512High), static_cast<long long>(kFold512Low));
    for (; n >= 64; p += 64, n -= 64) {
        x0 = Fold(x0, fold512, Load(p));
        x1 = Fold(x1, fold512, Load(p + 16));
        x2 = Fold(x2, fold512, Load(p + 32));
        x3 = Fold(x3, fold512, Load(p + 48));
    }
    const __m128i fold128 = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
    x0 = Fold(x0, fold128, x1);
    x0 = Fold(x0, fold128, x2);
    x0 = Fold(x0, fold128, x3);
    for (; n >= 16; p += 16, n -= 16) x0 = Fold(x0, fold128, Load(p));
    // The folded block, as bytes in stream order, then the rest.
    uint8_t last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), x0);
    return TableUpdate(TableUpdate(0, last, sizeof last), p, n);
}

bool HasClmul() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    return has;
}
#endif

}  // namespace

namespace detail {

uint32_t Crc32ByTable(std::span<const uint8_t> bytes, uint32_t previous) {
    return ~TableUpdate(~previous, bytes.data(), bytes.size());
}

#if VELMORA_CRC32_CLMUL
bool CarrylessMultiplyAvailable() { return HasClmul(); }

uint32_t Crc32ByCarrylessMultiply(std::span<const uint8_t> bytes, uint32_t previous) {
    if (bytes.size() < 64) return Crc32ByTable(bytes, previous);
    return ~ClmulUpdate(~previous, bytes.data(), bytes.size());
}
#endif

}  // namespace detail

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t previous) {
#if VELMORA_CRC32_CLMUL
    if (bytes.size() >= 64 && HasClmul()) return detail::Crc32ByCarrylessMultiply(bytes, previous);
#endif
    return detail::Crc32ByTable(bytes, previous);
}

}  // namespace velmora::convert
