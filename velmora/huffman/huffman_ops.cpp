// The lookup tables of Modified Huffman decoding (TIFF compression 2), and
// the five bit-level operations out of line.  They sit on the decoder's hot
// path, one HostHuffGetCode and one lookup per bit examined and one
// HostHuffSetPixel per white pixel, so each is a few shifts and at most one
// table index, with no locks and no call counting; host_services.h gives
// them as inline code over the exported tables.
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

// The header's inline code and its tables describe the same code values
// as the tables built here.
static_assert(sizeof(HostHuffTable::entry) / sizeof(uint16_t) == CodeValueCount);

constexpr HostHuffTable Exported(const LookupTable& table) {
    HostHuffTable out{};
    for (uint32_t i = 0; i < CodeValueCount; ++i) out.entry[i] = table.entry[i];
    return out;
}

}  // namespace
}  // namespace velmora::huffman

extern "C" {

// The tables that the inline operations of host_services.h index, made at
// compile time (constinit), so that loading the library costs nothing.
constinit const HostHuffTable HostHuffMakeupTable = velmora::huffman::Exported(velmora::huffman::MakeupTable);
constinit const HostHuffTable HostHuffWhiteTable = velmora::huffman::Exported(velmora::huffman::WhiteTable);
constinit const HostHuffTable HostHuffBlackTable = velmora::huffman::Exported(velmora::huffman::BlackTable);

// The same operations out of line, for modules that call them so.
VELMORA_API uint16_t HostHuffGetCode(const uint8_t* window, uint16_t bitIndex, uint32_t* codeState) {
    return HostHuffInlineGetCode(window, bitIndex, codeState);
}

VELMORA_API uint16_t HostHuffMakeup(uint16_t code) { return HostHuffInlineMakeup(code); }

VELMORA_API uint16_t HostHuffWhite(uint16_t code) { return HostHuffInlineWhite(code); }

VELMORA_API uint16_t HostHuffBlack(uint16_t code) { return HostHuffInlineBlack(code); }

VELMORA_API void HostHuffSetPixel(uint8_t* row, uint16_t pixel) { HostHuffInlineSetPixel(row, pixel); }

}  // extern "C"
