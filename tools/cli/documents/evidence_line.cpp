/*
 * Builds and checks the evidence that ties a short record line to a document: a CRC closing the
 * line, and a CRC of the document's tail.
 */
#include "tools/cli/documents/evidence_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "tools/document/crc32.h"

namespace cli {

std::string WithLineCrc(const char* body) {
    const uint32_t crc = document::Crc32(std::span(reinterpret_cast<const uint8_t*>(body), std::strlen(body)));
    char text[16];
    std::snprintf(text, sizeof text, " crc %08X\n", static_cast<unsigned>(crc));
    return body + std::string(text);
}

// A size of 100000 covers bytes 34464 to 99999; a size of 1000 covers all 1000.
std::optional<uint32_t> TailCrc(document::FileSource& source, uint64_t size) {
    const uint64_t length = std::min(size, TailWindow);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (source.ReadAt(size - length, bytes)) return std::nullopt;
    return document::Crc32(bytes);
}

}  // namespace cli
