// The lookup tables of the Modified Huffman operations, built at compile time
// from the one list of T.4 codes (t4_codes.h).  A lookup is one index into a
// table: no lookup scans a list of codes.
#ifndef VELMORA_HUFFMAN_LOOKUP_TABLE_H
#define VELMORA_HUFFMAN_LOOKUP_TABLE_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/host_services.h"
#include "velmora/huffman/t4_codes.h"

namespace velmora::huffman {

// Code value, as HostHuffGetCode returns it and the lookups take it: the
// heap index of the bits gathered so far, (1 << n) - 1 + bits for n bits,
// the first bit gathered the most significant of bits (host_services.h).
// Every bit string of up to 13 bits has its own value below
// HostHuffShortestOverlong; the table has an entry for every 16-bit value,
// and those from HostHuffShortestOverlong on hold HuffComplete.
inline constexpr uint32_t CodeValueCount = HostHuffCodeValues;
static_assert(HostHuffShortestOverlong == (1u << (T4MaxCodeLength + 1)) - 1);

// One entry per code value, in the layout of the lookup result
// (host_services.h):
//   0                               the bits are a proper prefix of a code of
//                                   the table: gather more
//   HuffComplete | validity | run   the bits are a whole code; validity is
//                                   HuffWhiteValid, HuffBlackValid or both
//                                   (extended make-up codes), run in
//                                   HuffRunMask
//   HuffComplete                    no code of the table begins with the bits
// prefixFree is false when one code of the table is a prefix of another (or
// is listed twice), or a code is malformed; the tables in use are asserted
// prefix-free at compile time.
struct LookupTable {
    uint16_t entry[CodeValueCount]{};
    bool prefixFree = true;
};

// Codes of one table with the validity bits their entries carry.
struct CodeGroup {
    std::span<const T4Code> codes;
    uint16_t validity;
};

constexpr uint32_t CodeValue(uint32_t bits, uint32_t length) { return (1u << length) - 1 + bits; }

constexpr void AddCode(LookupTable& table, const T4Code& code, uint16_t validity) {
    if (code.length == 0 || code.length > T4MaxCodeLength || code.bits >> code.length != 0 || code.run > HuffRunMask) {
        table.prefixFree = false;
        return;
    }
    for (uint32_t n = 0; n < code.length; ++n) {
        uint16_t& prefix = table.entry[CodeValue(code.bits >> (code.length - n), n)];
        if (prefix != 0 && prefix != HuffComplete) table.prefixFree = false;  // a shorter code
        prefix = 0;
    }
    uint16_t& whole = table.entry[CodeValue(code.bits, code.length)];
    if (whole != HuffComplete) table.prefixFree = false;  // a longer code, or the same twice
    whole = static_cast<uint16_t>(HuffComplete | validity | code.run);
}

constexpr LookupTable BuildLookupTable(std::span<const CodeGroup> groups) {
    LookupTable table;
    for (uint16_t& e : table.entry) e = HuffComplete;
    for (const CodeGroup& group : groups)
        for (const T4Code& code : group.codes) AddCode(table, code, group.validity);
    return table;
}

}  // namespace velmora::huffman

#endif
