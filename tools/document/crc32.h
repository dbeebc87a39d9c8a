// CRC-32 as zlib and PNG compute it (ISO 3309 / ITU-T V.42: reflected
// polynomial 0xEDB88320, initial value and final xor 0xFFFFFFFF), which is
// what the converter stores for every band in the band directory.
#ifndef TOOLS_DOCUMENT_CRC32_H
#define TOOLS_DOCUMENT_CRC32_H

#include <cstdint>
#include <span>

namespace document {

[[nodiscard]] uint32_t Crc32(std::span<const uint8_t> bytes);

// The CRC-32 of bytes read in pieces: start from 0, pass each piece with
// the value the last call returned.  Crc32Update(Crc32Update(0, a), b) is the
// CRC-32 of a followed by b.
[[nodiscard]] uint32_t Crc32Update(uint32_t crc, std::span<const uint8_t> bytes);

}  // namespace document

#endif
