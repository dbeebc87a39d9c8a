// Modified Huffman streams written in the test, with the same list of T.4
// codes that the host's lookup tables are built from, and the scan of the
// decoder's contract run against the host's operations.
#ifndef TESTS_HUFFMAN_T4_STREAM_H
#define TESTS_HUFFMAN_T4_STREAM_H

#include <cstdint>
#include <span>
#include <vector>

#include "velmora/huffman/t4_codes.h"

namespace huffmantest {

enum class Colour { White, Black };

// Bits appended most significant first, as T.4 sends them and TIFF stores
// them under the default fill order.
class BitWriter {
public:
    // The low `length` bits of bits; past 32 bits, zeros.
    void Put(uint32_t bits, uint32_t length);
    void Put(const velmora::huffman::T4Code& code) { Put(code.bits, code.length); }
    // Zero bits up to the next byte boundary (TIFF compression 2 starts every
    // row on one).
    void Align();
    [[nodiscard]] uint64_t BitCount() const { return bitCount_; }
    [[nodiscard]] const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint64_t bitCount_ = 0;
};

// The code of a run from one table.
[[nodiscard]] const velmora::huffman::T4Code& Terminating(Colour colour, uint16_t run);
// A make-up code of either colour's table or the extended table; run is a
// multiple of 64 from 64 to 2560.
[[nodiscard]] const velmora::huffman::T4Code& Makeup(Colour colour, uint16_t run);

// A run of any length as T.4 codes it: extended 2560 codes while more than
// 2560 remain, one make-up code for the multiple of 64, then the terminating
// code.
void PutRun(BitWriter& out, Colour colour, uint32_t run);
// One row of alternating runs starting with white (a leading black run is
// given as a white run of 0), then aligned to a byte.
void PutRow(BitWriter& out, std::span<const uint32_t> runs);

// Pixels of a decoded row in the temporary file's layout: 1 white, 0 black,
// the first pixel in the most significant bit, the rest of the last byte 0.
[[nodiscard]] std::vector<uint8_t> PackRow(std::span<const uint32_t> runs, uint16_t bytesPerRow);

struct ScanResult {
    uint16_t result;
    uint16_t count;  // k: bits the code occupies when accepted
};
enum class Table { Makeup, White, Black };
// The scan of the decoder's contract: code state 0, one HostHuffGetCode call
// per index from bitIndex on, each value handed to the lookup, until a
// result has HuffComplete.  Also counts the calls made.
[[nodiscard]] ScanResult Scan(const uint8_t* window, uint16_t bitIndex, Table table, int* calls = nullptr);

}  // namespace huffmantest

#endif
