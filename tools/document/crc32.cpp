#include "tools/document/crc32.h"

#include "velmora/velmora.h"

namespace document {

// velmora computes the bands' CRC when it writes them; the reader checks them
// with the same routine, which takes the fastest way the processor has.
uint32_t Crc32Update(uint32_t crc, std::span<const uint8_t> bytes) {
    return VelmoraCrc32(crc, bytes.data(), bytes.size());
}

uint32_t Crc32(std::span<const uint8_t> bytes) { return Crc32Update(0, bytes); }

}  // namespace document
