// Recovering what can be recovered from a damaged document: the longest run
// of consecutive complete images, copied into a new document.  The band
// directory holds file offsets, so the copy moves each entry with its band.
#ifndef TOOLS_DOCUMENT_DOCUMENT_REPAIR_H
#define TOOLS_DOCUMENT_DOCUMENT_REPAIR_H

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "tools/document/byte_source.h"
#include "tools/document/document_reader.h"

namespace document {

// Images [first, first + count) of a document (0-based), which occupy its
// bytes [begin, end).
struct ImageRun {
    size_t first = 0;
    size_t count = 0;
    uint32_t begin = 0;
    uint32_t end = 0;
};

struct RepairPlan {
    ReadSummary summary;  // what the reading found
    ImageRun keep;        // count 0 when no image is complete
    uint64_t damagedImages = 0;
};

// Reads the whole document, passing every finding on to report, and picks
// the longest run of complete images (the first of equally long ones).
[[nodiscard]] RepairPlan PlanRepair(ByteSource& source, DocumentVisitor& report);

// Writes the run as a new document through write (the leading word, then
// its records, each band directory entry moved with its band).  On failure
// returns the reason: write's own, or a read error.
using WriteBytes = std::function<std::optional<std::string>(std::span<const uint8_t>)>;
[[nodiscard]] std::optional<std::string> WriteRun(ByteSource& source, const ImageRun& run, const WriteBytes& write);

}  // namespace document

#endif
