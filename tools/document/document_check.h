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

}  // namespace document

#endif
