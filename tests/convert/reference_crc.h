// A bit-at-a-time CRC-32 (reflected polynomial 0xEDB88320), written plainly
// as the independent reference the converter's table-driven one is checked
// against.
#ifndef TESTS_CONVERT_REFERENCE_CRC_H
#define TESTS_CONVERT_REFERENCE_CRC_H

#include <cstdint>
#include <span>

namespace testsupport {

inline uint32_t BitwiseCrc32(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace testsupport

#endif
