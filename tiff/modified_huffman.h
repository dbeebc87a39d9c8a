// The Modified Huffman decoder of TIFF compression 2 (TIFF 6.0, section 10):
// expands the compressed rows of plane 0 into uncompressed one-bit rows.
#ifndef TIFF_MODIFIED_HUFFMAN_H
#define TIFF_MODIFIED_HUFFMAN_H

#include <utility>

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

// Pixels From to To - 1 of one byte of a row, each by its own call, in
// rising order.  The pixel indices are constants made with | rather than +,
// so that the compiler sees that all of them lie in the same byte and, with
// the inline operation, fuses the calls into one store or one or.
template <ModifiedHuffmanSetPixelOp SetPixel, uint32_t... Bits>
inline void ModifiedHuffmanSetBits(uint8_t* pixels, uint32_t byte, std::integer_sequence<uint32_t, Bits...>) {
    const auto first = static_cast<uint16_t>(byte << 3);
    (SetPixel(pixels, static_cast<uint16_t>(first | Bits)), ...);
}

template <ModifiedHuffmanSetPixelOp SetPixel, uint32_t From, uint32_t To>
inline void ModifiedHuffmanSetPixelsOfByte(uint8_t* pixels, uint32_t byte) {
    [&]<uint32_t... I>(std::integer_sequence<uint32_t, I...>) {
        ModifiedHuffmanSetBits<SetPixel>(pixels, byte, std::integer_sequence<uint32_t, (From + I)...>{});
    }
    (std::make_integer_sequence<uint32_t, To - From>{});
}

// Pixels `from` to the end of its byte (from not on a byte boundary), and
// pixels 0 to `count` - 1 of a byte (count 1 to 7): one case per count, so
// that each case is a single store.
template <ModifiedHuffmanSetPixelOp SetPixel>
inline void ModifiedHuffmanSetHead(uint8_t* pixels, uint32_t from) {
    const uint32_t byte = from >> 3;
    switch (from & 7u) {
    case 1: ModifiedHuffmanSetPixelsOfByte<SetPixel, 1, 8>(pixels, byte); break;
    case 2: ModifiedHuffmanSetPixelsOfByte<SetPixel, 2, 8>(pixels, byte); break;
    case 3: ModifiedHuffmanSetPixelsOfByte<SetPixel, 3, 8>(pixels, byte); break;
    case 4: ModifiedHuffmanSetPixelsOfByte<SetPixel, 4, 8>(pixels, byte); break;
    case 5: ModifiedHuffmanSetPixelsOfByte<SetPixel, 5, 8>(pixels, byte); break;
    case 6: ModifiedHuffmanSetPixelsOfByte<SetPixel, 6, 8>(pixels, byte); break;
    case 7: ModifiedHuffmanSetPixelsOfByte<SetPixel, 7, 8>(pixels, byte); break;
    default: break;
    }
}

template <ModifiedHuffmanSetPixelOp SetPixel>
inline void ModifiedHuffmanSetTail(uint8_t* pixels, uint32_t byte, uint32_t count) {
    switch (count) {
    case 1: ModifiedHuffmanSetPixelsOfByte<SetPixel, 0, 1>(pixels, byte); break;
    case 2: ModifiedHuffmanSetPixelsOfByte<SetPixel, 0, 2>(pixels, byte); break;
    case 3: ModifiedHuffmanSetPixelsOfByte<SetPixel, 0, 3>(pixels, byte); break;
    case 4: ModifiedHuffmanSetPixelsOfByte<SetPixel, 0, 4>(pixels, byte); break;
    case 5: ModifiedHuffmanSetPixelsOfByte<SetPixel, 0, 5>(pixels, byte); break;
    case 6: ModifiedHuffmanSetPixelsOfByte<SetPixel, 0, 6>(pixels, byte); break;
    case 7: ModifiedHuffmanSetPixelsOfByte<SetPixel, 0, 7>(pixels, byte); break;
    default: break;
    }
}

// The pixels of a white run, from `from` to `end` - 1: one call per pixel,
// in rising order.  A run within one byte goes pixel by pixel; a longer one
// as the rest of its first byte, its whole bytes, then the start of its last
// byte, which the compiler turns into a few stores per run instead of a
// few per pixel.
template <ModifiedHuffmanSetPixelOp SetPixel = HostHuffSetPixel>
inline void ModifiedHuffmanSetWhiteRun(uint8_t* pixels, uint32_t from, uint32_t end) {
    if (from >> 3 == end >> 3) {
        for (uint32_t i = from; i < end; ++i) SetPixel(pixels, static_cast<uint16_t>(i));
        return;
    }
    ModifiedHuffmanSetHead<SetPixel>(pixels, from);
    const uint32_t endByte = end >> 3;
    for (uint32_t byte = (from + 7) >> 3; byte < endByte; ++byte)
        ModifiedHuffmanSetPixelsOfByte<SetPixel, 0, 8>(pixels, byte);
    ModifiedHuffmanSetTail<SetPixel>(pixels, endByte, end & 7u);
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
