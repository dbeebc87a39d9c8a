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
// The same, copying the bytes to `to` (which does not overlap them) on the
// way, in the one pass over them.
[[nodiscard]] uint32_t CopyWithCrc32(std::span<const uint8_t> bytes, uint8_t* to, uint32_t previous = 0);

// The ways Crc32 computes it, for tests and benchmarks that check each:
// tables everywhere; on x86-64 processors carry-less multiplication on
// 128-bit registers (PCLMULQDQ) and, where AVX2 and VPCLMULQDQ are there,
// on 256-bit ones.  Crc32 takes the widest the processor has.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMORA_CRC32_CLMUL 1
#else
#define VELMORA_CRC32_CLMUL 0
#endif
namespace detail {
[[nodiscard]] uint32_t Crc32ByTable(std::span<const uint8_t> bytes, uint32_t previous);
[[nodiscard]] uint32_t CopyWithCrc32ByTable(std::span<const uint8_t> bytes, uint8_t* to, uint32_t previous);
#if VELMORA_CRC32_CLMUL
[[nodiscard]] bool CarrylessMultiplyAvailable();
[[nodiscard]] uint32_t Crc32ByCarrylessMultiply(std::span<const uint8_t> bytes, uint32_t previous);
[[nodiscard]] uint32_t CopyWithCrc32ByCarrylessMultiply(std::span<const uint8_t> bytes, uint8_t* to, uint32_t previous);
[[nodiscard]] bool WideCarrylessMultiplyAvailable();
[[nodiscard]] uint32_t Crc32ByWideCarrylessMultiply(std::span<const uint8_t> bytes, uint32_t previous);
[[nodiscard]] uint32_t CopyWithCrc32ByWideCarrylessMultiply(std::span<const uint8_t> bytes, uint8_t* to,
                                                            uint32_t previous);
#endif
}  // namespace detail

}  // namespace velmora::convert

#endif
