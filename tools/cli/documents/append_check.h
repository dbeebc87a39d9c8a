// Before anything is appended to a document, the whole of it is read and
// checked: an image appended after damage could never be reached.
#ifndef TOOLS_CLI_APPEND_CHECK_H
#define TOOLS_CLI_APPEND_CHECK_H

#include <optional>
#include <string>

namespace cli {

// Why the document must not be extended (what is wrong and where); none
// when every record, image and band is sound.
[[nodiscard]] std::optional<std::string> WhyNotAppendable(const std::string& path);

}  // namespace cli

#endif
