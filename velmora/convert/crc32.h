// CRC-32 as zlib, PNG and ISO-HDLC use it (reflected polynomial 0xEDB88320,
// initial value and final xor 0xFFFFFFFF), so that a reader of the band
// directory can check a band with any common CRC-32 routine.
#ifndef VELMORA_CONVERT_CRC32_H
#define VELMORA_CONVERT_CRC32_H

#include <cstdint>
#include <span>

namespace velmora::convert {

// The CRC-32 of bytes.  To checksum data in pieces, pass the previous result
// as `previous` (0 to begin).
[[nodiscard]] uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t previous = 0);

}  // namespace velmora::convert

#endif
