// VelmoraCrc32, velmora's CRC-32 for the documents' readers.  Apart from
// crc32.cpp, which tests and benchmarks compile into themselves, so that only
// the library defines the exported function.
#include "velmora/convert/crc32.h"
#include "velmora/velmora.h"

extern "C" uint32_t VelmoraCrc32(uint32_t previous, const void* bytes, size_t count) {
    if (count == 0) return previous;
    return velmora::convert::Crc32(std::span(static_cast<const uint8_t*>(bytes), count), previous);
}
