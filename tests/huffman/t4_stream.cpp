/*
 * Writes Modified Huffman test streams from the T.4 code list and reads single codes back through
 * the host's lookups. PutRow alternates colours over a run list, PutRun splits each run into codes
 * found by Makeup and Terminating, and BitWriter packs their bits. PackRow turns such a run list
 * into plain pixels, and Scan drives the host operations one bit index at a time.
 */
#include "tests/huffman/t4_stream.h"

#include <stdexcept>

#include "host/host_services.h"

namespace huffmantest {

using velmora::huffman::T4Code;

void BitWriter::Put(uint32_t bits, uint32_t length) {
    // i is the bit's place value, so a length over 32 first yields zeros; the i < 32 test also
    // keeps the shift defined.
    for (uint32_t i = length; i-- > 0;) {
        if (bitCount_ % 8 == 0) bytes_.push_back(0);
        if (i < 32 && (bits >> i & 1) != 0) bytes_.back() |= static_cast<uint8_t>(0x80u >> (bitCount_ % 8));
        ++bitCount_;
    }
}

void BitWriter::Align() {
    while (bitCount_ % 8 != 0) Put(0, 1);
}

const T4Code& Terminating(Colour colour, uint16_t run) {
    const auto& table =
        colour == Colour::White ? velmora::huffman::WhiteTerminatingCodes : velmora::huffman::BlackTerminatingCodes;
    for (const T4Code& code : table)
        if (code.run == run) return code;
    throw std::invalid_argument("no terminating code for this run");
}

const T4Code& Makeup(Colour colour, uint16_t run) {
    const auto& table =
        colour == Colour::White ? velmora::huffman::WhiteMakeupCodes : velmora::huffman::BlackMakeupCodes;
    for (const T4Code& code : table)
        if (code.run == run) return code;
    // The extended codes serve both colours and are tried once the colour's own table has no
    // match.
    for (const T4Code& code : velmora::huffman::ExtendedMakeupCodes)
        if (code.run == run) return code;
    throw std::invalid_argument("no make-up code for this run");
}

void PutRun(BitWriter& out, Colour colour, uint32_t run) {
    // The strict comparison leaves 1 to 2560 for the make-up line: 5184 gives 2560, 2560, 64, then
    // terminating code 0. The terminating code is written even for 0, since it is what ends a run.
    for (; run > 2560; run -= 2560) out.Put(Makeup(colour, 2560));
    if (run >= 64) out.Put(Makeup(colour, static_cast<uint16_t>(run / 64 * 64)));
    out.Put(Terminating(colour, static_cast<uint16_t>(run % 64)));
}

void PutRow(BitWriter& out, std::span<const uint32_t> runs) {
    Colour colour = Colour::White;
    for (uint32_t run : runs) {
        PutRun(out, colour, run);
        colour = colour == Colour::White ? Colour::Black : Colour::White;
    }
    out.Align();
}

std::vector<uint8_t> PackRow(std::span<const uint32_t> runs, uint16_t bytesPerRow) {
    std::vector<uint8_t> row(bytesPerRow, 0);
    uint32_t pixel = 0;
    bool white = true;
    for (uint32_t run : runs) {
        // Black runs only advance pixel, while a white pixel past bytesPerRow makes at() throw.
        for (uint32_t i = 0; i < run; ++i, ++pixel)
            if (white) row.at(pixel / 8) |= static_cast<uint8_t>(0x80u >> (pixel % 8));
        white = !white;
    }
    return row;
}

ScanResult Scan(const uint8_t* window, uint16_t bitIndex, Table table, int* calls) {
    uint32_t state = 0;
    for (uint16_t k = 0;; ++k) {
        const uint16_t code = HostHuffGetCode(window, static_cast<uint16_t>(bitIndex + k), &state);
        if (calls != nullptr) ++*calls;
        const uint16_t r = table == Table::Makeup  ? HostHuffMakeup(code)
                           : table == Table::White ? HostHuffWhite(code)
                                                   : HostHuffBlack(code);
        if ((r & HuffComplete) != 0) return {r, k};
        // Bounds the loop should a lookup never report completion.
        if (k > 64) throw std::logic_error("scan does not end");
    }
}

}  // namespace huffmantest
