// Little-endian fields of a document, read from a byte span whose bounds the
// caller has already checked against the field's end.
#ifndef TOOLS_DOCUMENT_LITTLE_ENDIAN_READER_H
#define TOOLS_DOCUMENT_LITTLE_ENDIAN_READER_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace document {

[[nodiscard]] inline uint16_t Get16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

[[nodiscard]] inline uint32_t Get32(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

}  // namespace document

#endif
