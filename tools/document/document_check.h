// The whole-document check that must pass before anything is appended to a
// document: every record to the end of the file, each image's header, bands
// and tables agreeing, every band's CRC-32.  A document that fails it is
// damaged (or is no document at all); appending to it would put the new
// image where no reader can reach it.
#ifndef TOOLS_DOCUMENT_DOCUMENT_CHECK_H
#define TOOLS_DOCUMENT_DOCUMENT_CHECK_H

#include <cstdint>
#include <optional>
#include <string>

#include "host/document_records.h"
#include "tools/document/byte_source.h"

namespace document {

struct Damage {
    uint64_t offset;
    std::string message;  // what is wrong, and where
};

// The first damage of the document at path, or none when it is sound.  A
// file that is not a document (wrong leading word, too short) is damage at
// offset 0; so is one that cannot be opened or is not a regular file, with
// the reason.  Reads the file as a stream, in bounded memory.
[[nodiscard]] std::optional<Damage> CheckDocumentFile(const std::string& path);

// Where a document's first record begins, after its leading word.
inline constexpr uint64_t DocumentStart = DocumentLeadingWordSize;

struct CheckedImages {
    std::optional<Damage> damage;  // the first, if any
    uint64_t images = 0;           // complete images read
    uint64_t lastImage = 0;        // where the last of them begins (its GraphicRecord)
};

// The same check of the document in source from offset `from` to its end:
// from DocumentStart it is the whole check; from
// an offset that an earlier check found an image to begin at, the images
// from there, of which there must be one at least, a GraphicRecord first.
// The source is at most 4 GiB (a larger one is damage at offset 0).  May
// throw std::bad_alloc.
[[nodiscard]] CheckedImages CheckDocumentFrom(ByteSource& source, uint64_t from);

}  // namespace document

#endif
