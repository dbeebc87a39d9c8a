#include "velmora/convert/crc32.h"

#include <array>
#include <cstddef>
#include <cstring>

#if VELMORA_CRC32_CLMUL
#include <immintrin.h>

#include "velmora/convert/cpu_features.h"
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
        for (int bit = 0; bit < 8; ++bit) { crc = (crc & 1u) ? (crc >> 1) ^ kPolynomial : crc >> 1; }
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
        const uint32_t lo = crc ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
        crc = kTables[7][lo & 0xFFu] ^ kTables[6][(lo >> 8) & 0xFFu] ^ kTables[5][(lo >> 16) & 0xFFu] ^
              kTables[4][lo >> 24] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
        p += kSlices;
        n -= kSlices;
    }
    while (n-- > 0) { crc = (crc >> 8) ^ kTables[0][(crc ^ *p++) & 0xFFu]; }
    return crc;
}

#if VELMORA_CRC32_CLMUL
// Folding with carry-less multiplication (Intel, "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ Instruction", 2009), for the
// bit-reflected polynomial: a 128-bit block is multiplied by x^(d+32) and
// x^(d-32) mod P, for the distance d in bits it is carried forward, and
// added to the block there; what is left is one block with the same CRC as
// everything folded into it.  Band directories checksum every pixel byte
// of an image, and the tables manage about 2 GB/s, a third of the time of a
// large import; this runs at several times that.

// x^n mod P in the bit-reflected form the folding multiplies by: 32 bits,
// shifted left by one, since the reflected product of two 64-bit halves
// comes out one bit short of where the unreflected one would.
constexpr uint64_t FoldConstant(uint32_t n) {
    uint32_t r = 0x80000000u;  // x^0, reflected
    for (uint32_t i = 0; i < n; ++i) { r = (r & 1u) ? (r >> 1) ^ kPolynomial : r >> 1; }
    return uint64_t{r} << 1;
}
// The constants the paper lists for folding by four blocks and by one.
static_assert(FoldConstant(512 + 32) == 0x154442bd4 && FoldConstant(512 - 32) == 0x1c6e41596);
static_assert(FoldConstant(128 + 32) == 0x1751997d0 && FoldConstant(128 - 32) == 0x0ccaa009e);

// The pair of constants that carries a 128-bit block `distance` bits on:
// the low half (the earlier bytes) by x^(d+32), the high half by x^(d-32).
struct FoldPair {
    long long low;
    long long high;
};
constexpr FoldPair FoldBy(uint32_t distance) {
    return {static_cast<long long>(FoldConstant(distance + 32)), static_cast<long long>(FoldConstant(distance - 32))};
}
constexpr FoldPair kFold128 = FoldBy(128);
constexpr FoldPair kFold256 = FoldBy(256);
constexpr FoldPair kFold512 = FoldBy(512);
constexpr FoldPair kFold1024 = FoldBy(1024);

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i block, __m128i constants, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(block, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(block, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// The loops below either only read the bytes (Copy false) or also store
// each block they load at the same offset from `to` (Copy true), so that a
// copy costs no pass over the bytes of its own: the multiplications, not
// the loads and stores, bound the loop.
// (`to` is null without a copy, so it moves only with one.)
template <bool Copy>
__attribute__((target("pclmul,sse2"))) inline __m128i Load(const uint8_t* p, uint8_t* to, size_t at = 0) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    if constexpr (Copy) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), block);
    return block;
}

template <bool Copy>
inline void Advance(const uint8_t*& p, uint8_t*& to, size_t& n, size_t bytes) {
    p += bytes;
    if constexpr (Copy) to += bytes;
    n -= bytes;
}

// Folds what is left in 16-byte blocks into x0, then the folded block, as
// bytes in stream order, and the last bytes through the tables.
template <bool Copy>
__attribute__((target("pclmul,sse2"))) uint32_t FinishFolding(__m128i x0, const uint8_t* p, size_t n, uint8_t* to) {
    const __m128i fold128 = _mm_set_epi64x(kFold128.high, kFold128.low);
    for (; n >= 16; Advance<Copy>(p, to, n, 16)) x0 = Fold(x0, fold128, Load<Copy>(p, to));
    if constexpr (Copy) {
        if (n != 0) std::memcpy(to, p, n);
    }
    uint8_t last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), x0);
    return TableUpdate(TableUpdate(0, last, sizeof last), p, n);
}

// Needs n >= 64; leaves fewer than 16 bytes to the tables.
template <bool Copy>
__attribute__((target("pclmul,sse2"))) uint32_t ClmulUpdate(uint32_t crc, const uint8_t* p, size_t n, uint8_t* to) {
    __m128i x0 = _mm_xor_si128(Load<Copy>(p, to), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = Load<Copy>(p, to, 16);
    __m128i x2 = Load<Copy>(p, to, 32);
    __m128i x3 = Load<Copy>(p, to, 48);
    Advance<Copy>(p, to, n, 64);
    // Four blocks at a time, so that the multiplications overlap.
    const __m128i fold512 = _mm_set_epi64x(kFold512.high, kFold512.low);
    for (; n >= 64; Advance<Copy>(p, to, n, 64)) {
        x0 = Fold(x0, fold512, Load<Copy>(p, to));
        x1 = Fold(x1, fold512, Load<Copy>(p, to, 16));
        x2 = Fold(x2, fold512, Load<Copy>(p, to, 32));
        x3 = Fold(x3, fold512, Load<Copy>(p, to, 48));
    }
    const __m128i fold128 = _mm_set_epi64x(kFold128.high, kFold128.low);
    x0 = Fold(x0, fold128, x1);
    x0 = Fold(x0, fold128, x2);
    x0 = Fold(x0, fold128, x3);
    return FinishFolding<Copy>(x0, p, n, to);
}

// The same on 256-bit registers (VPCLMULQDQ multiplies both 128-bit lanes at
// once): where the processor has it, twice the bytes per multiplication,
// which is what bounds the 128-bit loop (about 4 bytes a cycle on the
// processors measured, with one multiplication issued every other cycle).
#define VELMORA_WIDE_TARGET __attribute__((target("avx2,vpclmulqdq,pclmul")))

VELMORA_WIDE_TARGET inline __m256i Fold256(__m256i block, __m256i constants, __m256i next) {
    const __m256i low = _mm256_clmulepi64_epi128(block, constants, 0x00);
    const __m256i high = _mm256_clmulepi64_epi128(block, constants, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(low, high), next);
}

template <bool Copy>
VELMORA_WIDE_TARGET inline __m256i Load256(const uint8_t* p, uint8_t* to, size_t at = 0) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
    if constexpr (Copy) _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at), block);
    return block;
}

VELMORA_WIDE_TARGET inline __m256i Broadcast(FoldPair pair) {
    return _mm256_set_epi64x(pair.high, pair.low, pair.high, pair.low);
}

// Needs n >= 128; leaves fewer than 16 bytes to the tables.
template <bool Copy>
VELMORA_WIDE_TARGET uint32_t WideClmulUpdate(uint32_t crc, const uint8_t* p, size_t n, uint8_t* to) {
    __m256i y0 = _mm256_xor_si256(Load256<Copy>(p, to), _mm256_setr_epi32(static_cast<int>(crc), 0, 0, 0, 0, 0, 0, 0));
    __m256i y1 = Load256<Copy>(p, to, 32);
    __m256i y2 = Load256<Copy>(p, to, 64);
    __m256i y3 = Load256<Copy>(p, to, 96);
    Advance<Copy>(p, to, n, 128);
    // Four registers of two blocks each: every block goes 1024 bits on.
    const __m256i fold1024 = Broadcast(kFold1024);
    for (; n >= 128; Advance<Copy>(p, to, n, 128)) {
        y0 = Fold256(y0, fold1024, Load256<Copy>(p, to));
        y1 = Fold256(y1, fold1024, Load256<Copy>(p, to, 32));
        y2 = Fold256(y2, fold1024, Load256<Copy>(p, to, 64));
        y3 = Fold256(y3, fold1024, Load256<Copy>(p, to, 96));
    }
    const __m256i fold256 = Broadcast(kFold256);
    y0 = Fold256(y0, fold256, y1);
    y0 = Fold256(y0, fold256, y2);
    y0 = Fold256(y0, fold256, y3);
    for (; n >= 32; Advance<Copy>(p, to, n, 32)) y0 = Fold256(y0, fold256, Load256<Copy>(p, to));
    // The register's two blocks into one: the first 128 bits on.
    const __m128i x0 =
        Fold(_mm256_castsi256_si128(y0), _mm_set_epi64x(kFold128.high, kFold128.low), _mm256_extracti128_si256(y0, 1));
    return FinishFolding<Copy>(x0, p, n, to);
}

bool HasClmul() {
    static const bool has = VELMORA_CPU_HAS(PCLMULQDQ, "pclmul") && VELMORA_CPU_HAS(SSE2, "sse2");
    return has;
}

// The AVX2 test also asks whether the system saves the
// 256-bit registers, so a YMM instruction cannot fault here.
bool HasWideClmul() {
    static const bool has = HasClmul() && VELMORA_CPU_HAS(AVX2, "avx2") && VELMORA_CPU_HAS(VPCLMULQDQ, "vpclmulqdq");
    return has;
}

// Below these sizes the loops above do not run: their set-up needs four
// registers' worth of bytes.
constexpr size_t kClmulMinimum = 64;
constexpr size_t kWideClmulMinimum = 128;
#endif

}  // namespace

namespace detail {

uint32_t Crc32ByTable(std::span<const uint8_t> bytes, uint32_t previous) {
    return ~TableUpdate(~previous, bytes.data(), bytes.size());
}

uint32_t CopyWithCrc32ByTable(std::span<const uint8_t> bytes, uint8_t* to, uint32_t previous) {
    if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
    return Crc32ByTable(bytes, previous);
}

#if VELMORA_CRC32_CLMUL
bool CarrylessMultiplyAvailable() { return HasClmul(); }

uint32_t Crc32ByCarrylessMultiply(std::span<const uint8_t> bytes, uint32_t previous) {
    if (bytes.size() < kClmulMinimum) return Crc32ByTable(bytes, previous);
    return ~ClmulUpdate<false>(~previous, bytes.data(), bytes.size(), nullptr);
}

uint32_t CopyWithCrc32ByCarrylessMultiply(std::span<const uint8_t> bytes, uint8_t* to, uint32_t previous) {
    if (bytes.size() < kClmulMinimum) return CopyWithCrc32ByTable(bytes, to, previous);
    return ~ClmulUpdate<true>(~previous, bytes.data(), bytes.size(), to);
}

bool WideCarrylessMultiplyAvailable() { return HasWideClmul(); }

uint32_t Crc32ByWideCarrylessMultiply(std::span<const uint8_t> bytes, uint32_t previous) {
    if (bytes.size() < kWideClmulMinimum) return Crc32ByCarrylessMultiply(bytes, previous);
    return ~WideClmulUpdate<false>(~previous, bytes.data(), bytes.size(), nullptr);
}

uint32_t CopyWithCrc32ByWideCarrylessMultiply(std::span<const uint8_t> bytes, uint8_t* to, uint32_t previous) {
    if (bytes.size() < kWideClmulMinimum) return CopyWithCrc32ByCarrylessMultiply(bytes, to, previous);
    return ~WideClmulUpdate<true>(~previous, bytes.data(), bytes.size(), to);
}
#endif

}  // namespace detail

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t previous) {
#if VELMORA_CRC32_CLMUL
    if (bytes.size() >= kWideClmulMinimum && HasWideClmul())
        return detail::Crc32ByWideCarrylessMultiply(bytes, previous);
    if (bytes.size() >= kClmulMinimum && HasClmul()) return detail::Crc32ByCarrylessMultiply(bytes, previous);
#endif
    return detail::Crc32ByTable(bytes, previous);
}

uint32_t CopyWithCrc32(std::span<const uint8_t> bytes, uint8_t* to, uint32_t previous) {
#if VELMORA_CRC32_CLMUL
    if (bytes.size() >= kWideClmulMinimum && HasWideClmul()) {
        return detail::CopyWithCrc32ByWideCarrylessMultiply(bytes, to, previous);
    }
    if (bytes.size() >= kClmulMinimum && HasClmul())
        return detail::CopyWithCrc32ByCarrylessMultiply(bytes, to, previous);
#endif
    return detail::CopyWithCrc32ByTable(bytes, to, previous);
}

}  // namespace velmora::convert
