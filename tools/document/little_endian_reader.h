// Little-endian fields of a document, read from a byte span whose bounds the
// caller has already checked against the field's end.
#ifndef TOOLS_DOCUMENT_LITTLE_ENDIAN_READER_H
#define TOOLS_DOCUMENT_LITTLE_ENDIAN_READER_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/document_records.h"

namespace document {

[[nodiscard]] inline uint16_t Get16(std::span<const uint8_t> bytes, size_t at) {
    return GetLittleEndian16(bytes.subspan(at, 2).data());
}

[[nodiscard]] inline uint32_t Get32(std::span<const uint8_t> bytes, size_t at) {
    return GetLittleEndian32(bytes.subspan(at, 4).data());
}

}  // namespace document

#endif
