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

// Pixels From to To - 1 of the byte at `byte`, each by its own call with
// that byte as the row, in rising order.  The pixel indices are constants,
// so that with the inline operation the compiler fuses the calls into one
// store or one or; and since the byte is the row handed over, a run of whole
// bytes is a plain fill of 0xFF, which the compiler makes one memset.
template <ModifiedHuffmanSetPixelOp SetPixel, uint32_t From, uint32_t To>
inline void ModifiedHuffmanSetPixelsOfByte(uint8_t* byte) {
    [&]<uint32_t... I>(std::integer_sequence<uint32_t, I...>) {
        (SetPixel(byte, static_cast<uint16_t>(From + I)), ...);
    }
    (std::make_integer_sequence<uint32_t, To - From>{});
}

// The ends of a white run that spans more than one byte, chosen by
// Ends = (first pixel mod 8) * 8 + (end mod 8): the rest of the first byte
// (none when the run starts on a byte boundary) and the start of the byte
// at the end (none when the run ends on one).
template <ModifiedHuffmanSetPixelOp SetPixel, uint32_t Ends>
inline void ModifiedHuffmanSetEnds(uint8_t* first, uint8_t* last) {
    constexpr uint32_t From = Ends >> 3;
    constexpr uint32_t To = Ends & 7u;
    if constexpr (From != 0) ModifiedHuffmanSetPixelsOfByte<SetPixel, From, 8>(first);
    if constexpr (To != 0) ModifiedHuffmanSetPixelsOfByte<SetPixel, 0, To>(last);
}

// One case of 64 for each pair of end positions, so that a run takes one
// jump to straight stores: g++ makes the chain of comparisons a jump table.
// The two ends chosen each on its own took two jumps that no predictor can
// learn, and the whole bytes one store each.
template <ModifiedHuffmanSetPixelOp SetPixel, uint32_t... K>
inline void ModifiedHuffmanSetEndsOf(uint32_t ends, uint8_t* first, uint8_t* last,
                                     std::integer_sequence<uint32_t, K...>) {
    static_cast<void>(((ends == K ? (ModifiedHuffmanSetEnds<SetPixel, K>(first, last), true) : false) || ...));
}

// The pixels of a white run, from `from` to `end` - 1 (pixel indices of a
// row, below 65536): one call per pixel.  A run within one byte goes pixel
// by pixel (a loop of a few turns predicts better there than a jump among
// the byte's cases); a longer one is its two ends, then its whole bytes.
template <ModifiedHuffmanSetPixelOp SetPixel = HostHuffSetPixel>
inline void ModifiedHuffmanSetWhiteRun(uint8_t* pixels, uint32_t from, uint32_t end) {
    const uint32_t firstByte = from >> 3;
    const uint32_t endByte = end >> 3;
    constexpr auto Cases = std::make_integer_sequence<uint32_t, 64>{};
    if (firstByte == endByte) {
        for (uint32_t i = from; i < end; ++i) SetPixel(pixels, static_cast<uint16_t>(i));
        return;
    }
    ModifiedHuffmanSetEndsOf<SetPixel>((from & 7u) << 3 | (end & 7u), pixels + firstByte, pixels + endByte, Cases);
    for (uint32_t byte = (from + 7) >> 3; byte < endByte; ++byte)
        ModifiedHuffmanSetPixelsOfByte<SetPixel, 0, 8>(pixels + byte);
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
