// Little-endian stores, one byte at a time, so that the records the converter
// writes are the same bytes on every CPU whatever its own byte order.
#ifndef VELMORA_CONVERT_LE_BYTES_H
#define VELMORA_CONVERT_LE_BYTES_H

#include <cstdint>

namespace velmora::convert {

inline void PutU16LE(uint8_t* out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutU32LE(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace velmora::convert

#endif
