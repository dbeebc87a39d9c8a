// The Modified Huffman decoder of TIFF compression 2 (TIFF 6.0, section 10):
// expands the compressed rows of plane 0 into uncompressed one-bit rows.
#ifndef TIFF_MODIFIED_HUFFMAN_H
#define TIFF_MODIFIED_HUFFMAN_H

#include "host/host_services.h"
#include "tiff/tiff_info.h"

// The decoder's input window, in a host block: a stretch of the stream.
inline constexpr uint32_t ModifiedHuffmanWindowBytes = 2048;
// The window is refilled once the bytes touched by the bits decoded reach
// this many (a bit index of 16297 or more), so that every scan begins with
// at least 88 bits of the window at and after its bit index: far more than a
// scan reads, one bit past the longest T.4 code.
inline constexpr uint32_t ModifiedHuffmanRefillByte = 2038;
// The longest code of ITU-T T.4.  A scan that has not decided after
// reporting this many bits is treated as finding no code, so that no host
// lookup can make the decoder read past the window.
inline constexpr uint16_t ModifiedHuffmanLongestCode = 13;

// The operation that sets one pixel of a row, HostHuffSetPixel unless a
// benchmark replays the decoder's calls with its own.
using ModifiedHuffmanSetPixelOp = void (*)(uint8_t*, uint16_t);

// The eight pixels of one whole byte of a row.  The pixel indices are made
// with | rather than +, so that the compiler sees that all eight lie in the
// same byte and, with the inline operation, fuses the calls into one byte
// store.
template <ModifiedHuffmanSetPixelOp SetPixel = HostHuffSetPixel>
inline void ModifiedHuffmanSetWhiteByte(uint8_t* pixels, uint32_t byte) {
    const auto p = static_cast<uint16_t>(byte << 3);
    SetPixel(pixels, p);
    SetPixel(pixels, static_cast<uint16_t>(p | 1u));
    SetPixel(pixels, static_cast<uint16_t>(p | 2u));
    SetPixel(pixels, static_cast<uint16_t>(p | 3u));
    SetPixel(pixels, static_cast<uint16_t>(p | 4u));
    SetPixel(pixels, static_cast<uint16_t>(p | 5u));
    SetPixel(pixels, static_cast<uint16_t>(p | 6u));
    SetPixel(pixels, static_cast<uint16_t>(p | 7u));
}

// The pixels of a white run, from `from` to `end` - 1: one call per pixel,
// in rising order, pixel by pixel up to a byte boundary, then eight to each
// whole byte, then the pixels of the last part byte.
template <ModifiedHuffmanSetPixelOp SetPixel = HostHuffSetPixel>
inline void ModifiedHuffmanSetWhiteRun(uint8_t* pixels, uint32_t from, uint32_t end) {
    uint32_t i = from;
    for (; i < end && (i & 7u) != 0; ++i) SetPixel(pixels, static_cast<uint16_t>(i));
    const uint32_t endByte = end / 8;
    for (uint32_t byte = i / 8; byte < endByte; ++byte) ModifiedHuffmanSetWhiteByte<SetPixel>(pixels, byte);
    for (i = i > endByte * 8 ? i : endByte * 8; i < end; ++i) SetPixel(pixels, static_cast<uint16_t>(i));
}

// Reads the stream of plane 0 from source, which stands at plane 0's data
// offset, and writes info.height rows of plane 0's bytes per row to temp:
// pixel i is bit i mod 8 of byte i div 8 from the most significant bit,
// 1 white, 0 black, bits at and past the width 0.  Returns 0 once every row is
// written; StatusBadRunLength when a run passes the end of a row, the stream
// ends early or holds bits that fit no code; StatusUnsupportedFormat when
// width one-bit pixels do not fit in plane 0's bytes per row; otherwise the
// failing host operation's status.  Both files stay open.
[[nodiscard]] Status DecodeModifiedHuffman(HostFile source, HostFile temp, const TIFFInfo& info);

#endif
