// The five bit-level operations of Modified Huffman decoding (TIFF
// compression 2).  They sit on the decoder's hot path, one HostHuffGetCode
// and one lookup per bit examined and one HostHuffSetPixel per white pixel,
// so each is a few shifts and at most one table index, with no locks and no
// call counting.
#include "host/host_services.h"
#include "velmora/huffman/lookup_table.h"
#include "velmora/huffman/t4_codes.h"

namespace velmora::huffman {
namespace {

constexpr uint16_t HuffBothValid = HuffWhiteValid | HuffBlackValid;

// The make-up lookup is not told the colour: it holds the white and black
// make-up codes and the extended codes of both colours in one table, which
// is only possible because together they are prefix-free.
constexpr CodeGroup MakeupGroups[] = {
    {WhiteMakeupCodes, HuffWhiteValid},
    {BlackMakeupCodes, HuffBlackValid},
    {ExtendedMakeupCodes, HuffBothValid},
};
constexpr CodeGroup WhiteGroups[] = {{WhiteTerminatingCodes, HuffWhiteValid}};
constexpr CodeGroup BlackGroups[] = {{BlackTerminatingCodes, HuffBlackValid}};

constexpr LookupTable MakeupTable = BuildLookupTable(MakeupGroups);
constexpr LookupTable WhiteTable = BuildLookupTable(WhiteGroups);
constexpr LookupTable BlackTable = BuildLookupTable(BlackGroups);
static_assert(MakeupTable.prefixFree, "white, black and extended make-up codes share one table");
static_assert(WhiteTable.prefixFree && BlackTable.prefixFree);

// Each colour's whole code set, terminating and make-up together, must be
// prefix-free as well, or the order in which the decoder tries the tables
// would change what a stream means.
constexpr CodeGroup AllWhiteGroups[] = {
    {WhiteTerminatingCodes, HuffWhiteValid}, {WhiteMakeupCodes, HuffWhiteValid}, {ExtendedMakeupCodes, HuffBothValid}};
constexpr CodeGroup AllBlackGroups[] = {
    {BlackTerminatingCodes, HuffBlackValid}, {BlackMakeupCodes, HuffBlackValid}, {ExtendedMakeupCodes, HuffBothValid}};
static_assert(BuildLookupTable(AllWhiteGroups).prefixFree);
static_assert(BuildLookupTable(AllBlackGroups).prefixFree);

// Code state, the 32-bit word that HostHuffGetCode keeps between the calls of
// one scan:
//   bits 0 to 13    the bits gathered, the first one the most significant
//   bits 16 to 20   how many bits are gathered, 0 to MaxGathered
//   other bits      0
// A state of 0 is the start of a code.  Gathering stops at MaxGathered bits:
// one more than the longest code, which is as far as any scan can go before
// every table has decided.
constexpr uint32_t MaxGathered = T4MaxCodeLength + 1;
constexpr uint32_t CountShift = 16;
constexpr uint32_t GatheredMask = (1u << MaxGathered) - 1;

uint16_t Lookup(const LookupTable& table, uint16_t code) {
    // Values from other callers may lie outside the table; none of them is a
    // code or the prefix of one.
    return code < CodeValueCount ? table.entry[code] : uint16_t{HuffComplete};
}

}  // namespace
}  // namespace velmora::huffman

using velmora::huffman::CountShift;
using velmora::huffman::GatheredMask;
using velmora::huffman::MaxGathered;

extern "C" {

VELMORA_API uint16_t HostHuffGetCode(const uint8_t* window, uint16_t bitIndex, uint32_t* codeState) {
    const uint32_t count = *codeState >> CountShift;
    const uint32_t gathered = *codeState & GatheredMask;
    // Past the longest code the value is 0, which no table holds as a code
    // or a prefix, so that every lookup decides.
    const uint16_t value = count < MaxGathered ? static_cast<uint16_t>(1u << count | gathered) : 0;
    if (count < MaxGathered) {
        const uint32_t bit = window[bitIndex >> 3] >> (7 - (bitIndex & 7)) & 1u;
        *codeState = (count + 1) << CountShift | gathered << 1 | bit;
    }
    return value;
}

VELMORA_API uint16_t HostHuffMakeup(uint16_t code) {
    return velmora::huffman::Lookup(velmora::huffman::MakeupTable, code);
}

VELMORA_API uint16_t HostHuffWhite(uint16_t code) {
    return velmora::huffman::Lookup(velmora::huffman::WhiteTable, code);
}

VELMORA_API uint16_t HostHuffBlack(uint16_t code) {
    return velmora::huffman::Lookup(velmora::huffman::BlackTable, code);
}

VELMORA_API void HostHuffSetPixel(uint8_t* row, uint16_t pixel) {
    row[pixel >> 3] |= static_cast<uint8_t>(0x80u >> (pixel & 7));
}

}  // extern "C"
