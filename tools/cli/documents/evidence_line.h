// What the files a writer keeps beside a document (the rollback journal,
// the record of the end it left sound) have in common: each is one short
// line with a CRC-32 over what comes before it, so that a torn or edited
// line is recognised, and each names the document's contents by the CRC-32
// of the bytes just before the size it records.
#ifndef TOOLS_CLI_EVIDENCE_LINE_H
#define TOOLS_CLI_EVIDENCE_LINE_H

#include <cstdint>
#include <optional>
#include <string>

#include "tools/document/byte_source.h"

namespace cli {

// How much of the document before a recorded size its tail CRC covers: the
// last band of the last image, or more.
inline constexpr uint64_t TailWindow = 64 * 1024;

// body followed by " crc XXXXXXXX" and a line end.
[[nodiscard]] std::string WithLineCrc(const char* body);

// The CRC-32 of the (up to TailWindow) bytes of source before size (which
// it has); none when they cannot be read.
[[nodiscard]] std::optional<uint32_t> TailCrc(document::FileSource& source, uint64_t size);

}  // namespace cli

#endif
