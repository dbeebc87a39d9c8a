// The row conversions: whole bytes at a time, no call per pixel.
#include <array>
#include <cstddef>
#include <cstring>

#include "velmora/convert/cpu_features.h"
#include "velmora/convert/pixel_formats.h"
#include "velmora/convert/row_kernels.h"

#if VELMORA_WIDEN_SSE2
#include <emmintrin.h>
#endif
#if VELMORA_ROW_AVX2
#include <immintrin.h>
#endif

namespace velmora::convert {
namespace {

// For packed pixels of 2, 4 or 8 bits: each source byte holds
// PixelsPerByte pixels, most significant first (TIFF 6.0 FillOrder 1); the
// index of a pixel is its first (most significant) sampleBits bits.
template <uint32_t PixelsPerByte>
void WidenRowBytes(const uint8_t* source, uint32_t width, uint32_t sampleBits, uint8_t* out) {
    constexpr uint32_t pixelBits = 8 / PixelsPerByte;
    const uint32_t mask = (1u << sampleBits) - 1;
    std::array<uint32_t, PixelsPerByte> shift{};
    for (uint32_t j = 0; j < PixelsPerByte; ++j) { shift[j] = 8 - j * pixelBits - sampleBits; }
    const uint32_t wholeBytes = width / PixelsPerByte;
    for (uint32_t b = 0; b < wholeBytes; ++b) {
        const uint32_t byte = source[b];
        for (uint32_t j = 0; j < PixelsPerByte; ++j) { *out++ = static_cast<uint8_t>((byte >> shift[j]) & mask); }
    }
    const uint32_t tail = width % PixelsPerByte;
    for (uint32_t j = 0; j < tail; ++j) {
        *out++ = static_cast<uint8_t>((uint32_t{source[wholeBytes]} >> shift[j]) & mask);
    }
}

#if VELMORA_WIDEN_SSE2
// Pixel j of every byte in v, moved to the low bits of its byte and masked.
// The 16-bit shift lets bits of the next byte in, which the mask removes:
// sampleBits + shift never passes 8.
inline __m128i PixelOfEachByte(__m128i v, uint32_t j, uint32_t pixelBits, uint32_t sampleBits, __m128i mask) {
    return _mm_and_si128(_mm_srl_epi16(v, _mm_cvtsi32_si128(static_cast<int>(8 - j * pixelBits - sampleBits))), mask);
}

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

template <uint32_t PixelsPerByte>
void WidenStepsSse2(const uint8_t* source, uint32_t steps, uint32_t sampleBits, uint8_t* out) {
    constexpr uint32_t pixelBits = 8 / PixelsPerByte;
    const __m128i mask = _mm_set1_epi8(static_cast<char>((1u << sampleBits) - 1));
    for (uint32_t i = 0; i < steps; ++i, source += 16, out += 16 * PixelsPerByte) {
        const __m128i v = Load16(source);
        const __m128i a = PixelOfEachByte(v, 0, pixelBits, sampleBits, mask);
        if constexpr (PixelsPerByte == 1) {
            Store16(out, a);
        } else if constexpr (PixelsPerByte == 2) {
            const __m128i b = PixelOfEachByte(v, 1, pixelBits, sampleBits, mask);
            Store16(out, _mm_unpacklo_epi8(a, b));
            Store16(out + 16, _mm_unpackhi_epi8(a, b));
        } else {
            const __m128i b = PixelOfEachByte(v, 1, pixelBits, sampleBits, mask);
            const __m128i c = PixelOfEachByte(v, 2, pixelBits, sampleBits, mask);
            const __m128i d = PixelOfEachByte(v, 3, pixelBits, sampleBits, mask);
            const __m128i abLow = _mm_unpacklo_epi8(a, b), abHigh = _mm_unpackhi_epi8(a, b);
            const __m128i cdLow = _mm_unpacklo_epi8(c, d), cdHigh = _mm_unpackhi_epi8(c, d);
            Store16(out, _mm_unpacklo_epi16(abLow, cdLow));
            Store16(out + 16, _mm_unpackhi_epi16(abLow, cdLow));
            Store16(out + 32, _mm_unpacklo_epi16(abHigh, cdHigh));
            Store16(out + 48, _mm_unpackhi_epi16(abHigh, cdHigh));
        }
    }
}
#endif

}  // namespace

namespace detail {

void WidenRowPlain(const uint8_t* source, uint32_t width, uint32_t bitsPerPixel, uint32_t sampleBits, uint8_t* out) {
    switch (bitsPerPixel) {
    case 2: WidenRowBytes<4>(source, width, sampleBits, out); break;
    case 4: WidenRowBytes<2>(source, width, sampleBits, out); break;
    default: WidenRowBytes<1>(source, width, sampleBits, out); break;
    }
}

#if VELMORA_WIDEN_SSE2
// Sixteen source bytes a step: each pixel position of a byte is shifted and
// masked for all sixteen at once, and the positions interleaved back into
// pixel order.  The 4-bit imports spent most of their processing here when
// it went a pixel at a time.
void WidenRowSse2(const uint8_t* source, uint32_t width, uint32_t bitsPerPixel, uint32_t sampleBits, uint8_t* out) {
    const uint32_t perByte = 8 / bitsPerPixel;
    const uint32_t steps = width / (16 * perByte);
    switch (perByte) {
    case 4: WidenStepsSse2<4>(source, steps, sampleBits, out); break;
    case 2: WidenStepsSse2<2>(source, steps, sampleBits, out); break;
    default: WidenStepsSse2<1>(source, steps, sampleBits, out); break;
    }
    // The rest begins at a whole byte, since each step took whole bytes.
    WidenRowPlain(source + steps * 16, width - steps * 16 * perByte, bitsPerPixel, sampleBits,
                  out + steps * 16 * perByte);
}
#endif

}  // namespace detail

namespace {

void WidenRows(const PixelLayout& layout, const uint8_t* source, uint32_t rows, uint8_t* out) {
    const uint32_t width = layout.outputRowBytes;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* row = source + r * layout.sourceRowBytes;
        uint8_t* outRow = out + r * layout.outputRowBytes;
#if VELMORA_WIDEN_SSE2
        detail::WidenRowSse2(row, width, layout.bitsPerPixel, layout.sampleBits, outRow);
#else
        detail::WidenRowPlain(row, width, layout.bitsPerPixel, layout.sampleBits, outRow);
#endif
    }
}

// g++ vectorises the plain loop below only where it may shuffle bytes
// (SSSE3 and later), which the x86-64 baseline lacks; it is built a second
// time for SSSE3 and chosen at run time.  (target_clones would choose as
// well, but brings the compiler runtime's processor test, which every
// start of every program loading velmora would pay.)  clang vectorises it
// at the baseline, and other targets take it as it is.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__)
#define VELMORA_RGB24_SSSE3 1
#else
#define VELMORA_RGB24_SSSE3 0
#endif

// 0rrrrrgggggbbbbb from the high five bits of each 8-bit channel.  The
// source and output buffers never overlap; saying so (__restrict, known to
// g++ and clang) and a size_t index, which cannot wrap, let the compiler
// vectorise the loop.
[[gnu::always_inline]] inline void Rgb24Loop(const uint8_t* __restrict in, size_t pixels, uint8_t* __restrict out) {
    for (size_t x = 0; x < pixels; ++x) {
        const uint32_t r = in[3 * x], g = in[3 * x + 1], b = in[3 * x + 2];
        const uint32_t value = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        out[2 * x] = static_cast<uint8_t>(value);
        out[2 * x + 1] = static_cast<uint8_t>(value >> 8);
    }
}

#if VELMORA_RGB24_SSSE3
__attribute__((target("ssse3"))) void Rgb24RowSsse3(const uint8_t* in, size_t pixels, uint8_t* out) {
    Rgb24Loop(in, pixels, out);
}
void Rgb24RowBaseline(const uint8_t* in, size_t pixels, uint8_t* out) { Rgb24Loop(in, pixels, out); }
#endif

#if VELMORA_ROW_AVX2
#define VELMORA_AVX2_TARGET __attribute__((target("avx2")))

// For the pixels 0 to 7 of 24 bytes, in each 128-bit lane: from the lane's
// first 16 bytes (`low`) and its bytes 8 to 23 (`high`), the 16-bit values
// g | r << 8 (red and green) and b (blue) of each pixel; -1 clears a byte.
// Pixels 0 to 4 lie wholly in the low load, 5 to 7 in the high one.
VELMORA_AVX2_TARGET inline __m256i LaneMask(const int8_t (&m)[16]) {
    const __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m));
    return _mm256_broadcastsi128_si256(lane);
}
constexpr int8_t kRedGreenFromLow[16] = {1, 0, 4, 3, 7, 6, 10, 9, 13, 12, -1, -1, -1, -1, -1, -1};
constexpr int8_t kRedGreenFromHigh[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 7, 11, 10, 14, 13};
constexpr int8_t kBlueFromLow[16] = {2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1};
constexpr int8_t kBlueFromHigh[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9, -1, 12, -1, 15, -1};
#endif

}  // namespace

namespace detail {

void Rgb24RowPlain(const uint8_t* in, size_t pixels, uint8_t* out) {
#if VELMORA_RGB24_SSSE3
    static const bool ssse3 = VELMORA_CPU_HAS(SSSE3, "ssse3");
    (ssse3 ? Rgb24RowSsse3 : Rgb24RowBaseline)(in, pixels, out);
#else
    Rgb24Loop(in, pixels, out);
#endif
}

#if VELMORA_ROW_AVX2
bool Avx2Available() {
    static const bool has = VELMORA_CPU_HAS(AVX2, "avx2");
    return has;
}

// Sixteen pixels a step, eight in each 128-bit lane, with four byte
// shuffles and a few shifts where the compiler's loop takes several times
// as many instructions: the RGB imports spent a fifth of their time in it.
// Each step reads exactly its 48 bytes.
VELMORA_AVX2_TARGET void Rgb24RowAvx2(const uint8_t* in, size_t pixels, uint8_t* out) {
    const __m256i redGreenLow = LaneMask(kRedGreenFromLow), redGreenHigh = LaneMask(kRedGreenFromHigh);
    const __m256i blueLow = LaneMask(kBlueFromLow), blueHigh = LaneMask(kBlueFromHigh);
    const __m256i redBits = _mm256_set1_epi16(static_cast<short>(0xF800));
    const __m256i greenBits = _mm256_set1_epi16(0x00F8);
    const size_t steps = pixels / 16;
    for (size_t i = 0; i < steps; ++i, in += 48, out += 32) {
        const __m256i low =
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + 24), reinterpret_cast<const __m128i*>(in));
        const __m256i high =
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + 32), reinterpret_cast<const __m128i*>(in + 8));
        const __m256i redGreen =
            _mm256_or_si256(_mm256_shuffle_epi8(low, redGreenLow), _mm256_shuffle_epi8(high, redGreenHigh));
        const __m256i blue = _mm256_or_si256(_mm256_shuffle_epi8(low, blueLow), _mm256_shuffle_epi8(high, blueHigh));
        // r << 8 to r >> 3 << 10, g to g >> 3 << 5, b to b >> 3.
        const __m256i red = _mm256_srli_epi16(_mm256_and_si256(redGreen, redBits), 1);
        const __m256i green = _mm256_slli_epi16(_mm256_and_si256(redGreen, greenBits), 2);
        const __m256i value = _mm256_or_si256(_mm256_or_si256(red, green), _mm256_srli_epi16(blue, 3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), value);
    }
    Rgb24RowPlain(in, pixels - steps * 16, out);
}
#endif

}  // namespace detail

namespace {

void Rgb24Rows(const PixelLayout& layout, const uint8_t* source, uint32_t rows, uint8_t* out) {
    const uint32_t pixels = layout.outputRowBytes / 2;
#if VELMORA_ROW_AVX2
    const auto row = detail::Avx2Available() ? detail::Rgb24RowAvx2 : detail::Rgb24RowPlain;
#else
    const auto row = detail::Rgb24RowPlain;
#endif
    for (uint32_t r = 0; r < rows; ++r) {
        row(source + r * layout.sourceRowBytes, pixels, out + r * layout.outputRowBytes);
    }
}

// Three one-bit planes: a set bit is a full channel (31), a clear one 0.
void RgbPlanarRows(const PixelLayout& layout, const uint8_t* source, uint32_t rows, uint8_t* out) {
    const uint32_t planeBand = rows * layout.sourceRowBytes;
    const uint32_t pixels = layout.outputRowBytes / 2;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* red = source + r * layout.sourceRowBytes;
        const uint8_t* green = red + planeBand;
        const uint8_t* blue = green + planeBand;
        uint8_t* o = out + r * layout.outputRowBytes;
        for (uint32_t x0 = 0; x0 < pixels; x0 += 8) {
            const uint32_t rb = red[x0 / 8], gb = green[x0 / 8], bb = blue[x0 / 8];
            const uint32_t count = pixels - x0 < 8 ? pixels - x0 : 8;
            for (uint32_t j = 0; j < count; ++j, o += 2) {
                const uint32_t bit = 7 - j;
                const uint32_t value =
                    ((rb >> bit) & 1u) * 0x7C00u | ((gb >> bit) & 1u) * 0x03E0u | ((bb >> bit) & 1u) * 0x001Fu;
                o[0] = static_cast<uint8_t>(value);
                o[1] = static_cast<uint8_t>(value >> 8);
            }
        }
    }
}

}  // namespace

bool ConvertRows(const PixelLayout& layout, std::span<const uint8_t> source, uint32_t rows, std::span<uint8_t> output) {
    const uint64_t outBytes = uint64_t{rows} * layout.outputRowBytes;
    const uint64_t inBytes = uint64_t{layout.planes} * rows * layout.sourceRowBytes;
    if (source.size() < inBytes || output.size() < outBytes) { return false; }
    if (outBytes == 0) { return true; }
    switch (layout.format) {
    case PixelFormat::Bilevel:
    case PixelFormat::Index8Copy: std::memcpy(output.data(), source.data(), outBytes); break;
    case PixelFormat::Index8FromPacked: WidenRows(layout, source.data(), rows, output.data()); break;
    case PixelFormat::Rgb555Chunky: Rgb24Rows(layout, source.data(), rows, output.data()); break;
    case PixelFormat::Rgb555Planar: RgbPlanarRows(layout, source.data(), rows, output.data()); break;
    }
    return true;
}

}  // namespace velmora::convert
