// Fields of the records the filter builds are little-endian whatever the
// CPU, so that a document is byte-identical wherever it was written.  They
// are always stored and read a byte at a time, never through a native
// integer.
#ifndef BASE_LITTLE_ENDIAN_H
#define BASE_LITTLE_ENDIAN_H

#include <cstdint>

inline void PutLittleEndian16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutLittleEndian32(uint8_t* bytes, uint32_t value) {
    PutLittleEndian16(bytes, static_cast<uint16_t>(value));
    PutLittleEndian16(bytes + 2, static_cast<uint16_t>(value >> 16));
}

[[nodiscard]] inline uint16_t GetLittleEndian16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

#endif
