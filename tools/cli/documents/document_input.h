// The document a command reads, as the reader needs it: a regular file.
// "-" is standard input, spooled into a private temporary file first (the
// reader passes over a document more than once); any other name must be a
// regular file, so that a pipe, a device or a folder is refused at once
// instead of blocking or never ending.
#ifndef TOOLS_CLI_DOCUMENT_INPUT_H
#define TOOLS_CLI_DOCUMENT_INPUT_H

#include <optional>
#include <string>

#include "tools/cli/platform/standard_streams.h"
#include "tools/document/byte_source.h"

namespace cli {

// The opened document, or none with *error the whole message ("cannot read
// NAME: why").  *spool keeps standard input's copy for as long as it is read.
// With readUpTo, only the bytes before it are read (what a crashed append
// left after them is no part of the document).
[[nodiscard]] std::optional<document::FileSource> OpenDocument(const std::string& name, std::optional<SpoolFile>* spool,
                                                               std::string* error,
                                                               std::optional<uint64_t> readUpTo = std::nullopt);

}  // namespace cli

#endif
