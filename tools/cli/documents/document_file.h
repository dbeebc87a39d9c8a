// What the import does to document files around the filter's calls: the
// system's file operations (platform/file_operations.h) and whether a file
// is a document at all.
#ifndef TOOLS_CLI_DOCUMENT_FILE_H
#define TOOLS_CLI_DOCUMENT_FILE_H

#include <optional>
#include <string>

#include "tools/cli/platform/file_operations.h"

namespace cli {

// Whether the file begins with the document's leading word 01 00.
[[nodiscard]] bool BeginsWithLeadingWord(const std::string& path);

// Makes the folder that documents go into, with its parents; why it cannot
// be used, if it cannot.
[[nodiscard]] std::optional<std::string> PrepareOutputFolder(const std::string& folder);

}  // namespace cli

#endif
