// The per-row loops of the row conversions that have a vector form: the
// plain loop every target builds, and the vector one that ConvertRows takes
// where the processor has it, declared here so that tests can hold each
// against a plain reference.
#ifndef VELMORA_CONVERT_ROW_KERNELS_H
#define VELMORA_CONVERT_ROW_KERNELS_H

#include <cstddef>
#include <cstdint>

// SSE2 is part of every x86-64 processor, so its loop needs no run-time
// choice; other targets take the plain loop.
#if defined(__SSE2__)
#define VELMORA_WIDEN_SSE2 1
#else
#define VELMORA_WIDEN_SSE2 0
#endif

// AVX2 is not: where g++ or clang build for x86-64, its loops are chosen
// at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMORA_ROW_AVX2 1
#else
#define VELMORA_ROW_AVX2 0
#endif

namespace velmora::convert::detail {

// One row of `width` packed pixels of bitsPerPixel 2, 4 or 8 bits (most
// significant first, TIFF 6.0 FillOrder 1) to one byte per pixel: the
// pixel's first (most significant) sampleBits bits, 1 <= sampleBits <=
// bitsPerPixel.  source holds the row's (width * bitsPerPixel + 7) / 8
// bytes, out width bytes.
void WidenRowPlain(const uint8_t* source, uint32_t width, uint32_t bitsPerPixel, uint32_t sampleBits, uint8_t* out);
#if VELMORA_WIDEN_SSE2
void WidenRowSse2(const uint8_t* source, uint32_t width, uint32_t bitsPerPixel, uint32_t sampleBits, uint8_t* out);
#endif

// One row of `pixels` RGB pixels of 8 bits per channel (3 bytes each) to
// 0rrrrrgggggbbbbb, 2 bytes each, little-endian: each channel's high five
// bits.
void Rgb24RowPlain(const uint8_t* in, size_t pixels, uint8_t* out);
#if VELMORA_ROW_AVX2
[[nodiscard]] bool Avx2Available();
void Rgb24RowAvx2(const uint8_t* in, size_t pixels, uint8_t* out);
#endif

}  // namespace velmora::convert::detail

#endif
